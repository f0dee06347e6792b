// A flat description of a tree of registry keys and values, and the walk that removes such a
// tree again. Browser control, plug-in and protocol registrations are described this way.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fero {

class RegistryScript {
 public:
  enum class Kind {
    kOpenKey,         // enter the named subkey of the current key
    kSetValue,        // a REG_SZ value of the current key
    kCloseKey,        // leave the current key; it belongs to the tree
    kCloseSharedKey,  // leave the current key; other software shares it, so it stays
  };

  struct Item {
    Kind kind;
    std::u16string name;                 // key name, or value name ("" for the default value)
    std::optional<std::u16string> data;  // SetValue only; absent in scripts built for removal
  };

  // The first key may be a path of several levels ("Software\\Classes"); later ones are names.
  RegistryScript& openKey(std::u16string name);
  RegistryScript& setValue(std::u16string name, std::optional<std::u16string> data);
  RegistryScript& closeKey();
  RegistryScript& closeSharedKey();

  const std::vector<Item>& items() const { return items_; }

 private:
  std::vector<Item> items_;
};

}  // namespace fero
