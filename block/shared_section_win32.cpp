#include "block/shared_section_win32.h"

#include <windows.h>

#include <vector>

#include "block/wide_text.h"

namespace hotaru {

LayoutBlock* block_view = nullptr;

namespace {

HANDLE section_handle = nullptr;
// The mapped view, writable or not; block_view is set only when it is writable.
void* mapped_view = nullptr;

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

PSID user_sid(std::vector<unsigned char>& user) {
    return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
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

// The fallback when no writable view can be had: the existing section, read only.
void open_read_only() {
    section_handle = OpenFileMappingW(FILE_MAP_READ, FALSE, as_wide(section_name));
    if (section_handle != nullptr) {
        mapped_view = MapViewOfFile(section_handle, FILE_MAP_READ, 0, 0, 0);
    }
}

bool map_writable(PSID user) {
    UserOnlySecurity security;
    if (!make_user_only_security(user, security)) {
        return false;
    }
    section_handle = CreateFileMappingW(INVALID_HANDLE_VALUE, &security.attributes, PAGE_READWRITE,
                                        0, sizeof(LayoutBlock), as_wide(section_name));
    if (section_handle == nullptr) {
        return false;
    }
    // Only this process ever holds the block (the hook library runs inside it, and the section
    // goes with the process), so a section of the name that is already there is someone else's,
    // with whatever size, contents and access list they gave it.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        return false;
    }
    mapped_view = MapViewOfFile(section_handle, FILE_MAP_WRITE | FILE_MAP_READ, 0, 0, 0);
    return mapped_view != nullptr;
}

} // namespace

bool create_block() {
    std::vector<unsigned char> user = token_user();
    if (!user.empty() && map_writable(user_sid(user))) {
        block_view = static_cast<LayoutBlock*>(mapped_view);
        return true;
    }
    release_block();
    open_read_only();
    return false;
}

void release_block() {
    block_view = nullptr;
    if (mapped_view != nullptr) {
        UnmapViewOfFile(mapped_view);
        mapped_view = nullptr;
    }
    if (section_handle != nullptr) {
        CloseHandle(section_handle);
        section_handle = nullptr;
    }
}

} // namespace hotaru
