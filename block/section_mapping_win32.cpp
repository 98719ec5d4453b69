#include "block/section_mapping_win32.h"

#include "block/wide_text.h"

namespace hotaru {
namespace {

// Fixed buffers throughout: the hook library maps the block with this code too, and allocates
// nothing.

// The user this process runs as: the token's user, its SID in the same buffer.
struct ProcessUser {
    alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
    PSID sid() { return reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid; }
};

bool read_process_user(ProcessUser& user) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    DWORD size = 0;
    const bool read =
        GetTokenInformation(token, TokenUser, user.buffer, sizeof user.buffer, &size) != FALSE;
    CloseHandle(token);
    return read;
}

// A security descriptor that makes the user the owner and grants the section to the user
// alone, so that no other account can map or change it. Its parts live in the record.
struct UserOnlySecurity {
    alignas(ACL) unsigned char acl[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) +
                                   SECURITY_MAX_SID_SIZE] = {};
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{};
};

bool make_user_only_security(PSID user, UserOnlySecurity& security) {
    const DWORD acl_size = static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) +
                                              GetLengthSid(user) - sizeof(DWORD));
    auto* acl = reinterpret_cast<PACL>(security.acl);
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, SECTION_ALL_ACCESS, user) ||
        !InitializeSecurityDescriptor(&security.descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&security.descriptor, user, FALSE) ||
        !SetSecurityDescriptorDacl(&security.descriptor, TRUE, acl, FALSE)) {
        return false;
    }
    security.attributes = {sizeof security.attributes, &security.descriptor, FALSE};
    return true;
}

// A new section of the block's size for the current user alone; null when it cannot be made or
// when a section of the name exists already.
HANDLE create_user_only_section() {
    ProcessUser user;
    UserOnlySecurity security;
    if (!read_process_user(user) || !make_user_only_security(user.sid(), security)) {
        return nullptr;
    }
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, &security.attributes, PAGE_READWRITE,
                                        0, sizeof(LayoutBlock), as_wide(section_name));
    if (section != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(section);
        return nullptr;
    }
    return section;
}

} // namespace

MappedSection map_section(SectionAccess access) {
    const bool writable = access == SectionAccess::create_writable;
    MappedSection section;
    section.handle = writable ? create_user_only_section()
                              : OpenFileMappingW(FILE_MAP_READ, FALSE, as_wide(section_name));
    if (section.handle == nullptr) {
        return section;
    }
    section.block = static_cast<LayoutBlock*>(
        MapViewOfFile(section.handle, writable ? FILE_MAP_WRITE | FILE_MAP_READ : FILE_MAP_READ, 0,
                      0, sizeof(LayoutBlock)));
    if (section.block == nullptr) {
        unmap_section(section);
    }
    return section;
}

void unmap_section(MappedSection& section) {
    if (section.block != nullptr) {
        UnmapViewOfFile(section.block);
        section.block = nullptr;
    }
    if (section.handle != nullptr) {
        CloseHandle(section.handle);
        section.handle = nullptr;
    }
}

} // namespace hotaru
