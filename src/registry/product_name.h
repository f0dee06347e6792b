// The name under which a release group of the client is installed and registered.
#pragma once

#include <string>

namespace fero {

// "Ferovane Streaming Services" immediately followed by the group ("", "INT", "TEST", "HEAD").
std::u16string productName(const std::u16string& group);

}  // namespace fero
