#include "block/section_mapping_win32.h"

#include <vector>

#include "block/wide_text.h"

namespace hotaru {
namespace {

// The user this process runs as (the token's user SID, in a buffer of its own); empty when the
// token cannot be read.
std::vector<unsigned char> token_user() {
    std::vector<unsigned char> buffer;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return buffer;
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer.resize(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        buffer.clear();
    }
    CloseHandle(token);
    return buffer;
}

// A security descriptor that makes the user the owner and grants the section to the user
// alone, so that no other account can map or change it. Its parts live in the record.
struct UserOnlySecurity {
    std::vector<unsigned char> acl;
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{};
};

bool make_user_only_security(PSID user, UserOnlySecurity& security) {
    const DWORD acl_size = static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) +
                                              GetLengthSid(user) - sizeof(DWORD));
    security.acl.resize(acl_size);
    auto* acl = reinterpret_cast<PACL>(security.acl.data());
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
    std::vector<unsigned char> user = token_user();
    UserOnlySecurity security;
    if (user.empty() ||
        !make_user_only_security(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, security)) {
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
