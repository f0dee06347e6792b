#include "registry/product_name.h"

namespace fero {

std::u16string productName(const std::u16string& group) { return u"Ferovane Streaming Services" + group; }

}  // namespace fero
