#include "morvik/licenses.h"

#include <exception>

namespace morvik {

std::filesystem::path bundled_license_path(const std::filesystem::path& base) {
    return bundled_asset_path(THIRD_PARTY_LICENSES_ASSET_PATH, base);
}

std::string load_third_party_licenses_text(const std::filesystem::path& base) {
    return read_utf8_text_file(bundled_license_path(base));
}

std::string third_party_licenses_text_for_display(const std::filesystem::path& base) {
    try {
        return load_third_party_licenses_text(base);
    } catch (const std::exception&) {
        // A missing, unreadable or undecodable file: the notices window still opens, with a fixed text.
        return std::string(LICENSE_LOAD_ERROR_MESSAGE);
    }
}

}  // namespace morvik
