#include "registry/product_name.h"

#include "base/values.h"

namespace fero {

std::u16string productName(const std::u16string& group) { return concat({"Ferovane Streaming Services", group}); }

}  // namespace fero
