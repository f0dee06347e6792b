// Finds RT_RCDATA resources in a Windows program image (PE32 or PE32+), so that the builder can
// show what an installer carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fero::packager {

// The bytes of the RT_RCDATA resource with that number (first language found); none when the
// image has no such resource. A malformed image raises PackageError.
std::optional<std::string_view> findRcData(std::string_view image, std::uint32_t number);

}  // namespace fero::packager
