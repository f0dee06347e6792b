#include "registry/product_registration_win.h"

#include <algorithm>
#include <vector>

#include "base/error.h"
#include "base/log_entry.h"
#include "base/values.h"
#include "registry/element_key_name.h"
#include "registry/product_name.h"
#include "registry/registry_key.h"

namespace fero {

namespace {

constexpr const char16_t* kUninstallPath = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char16_t* kRunPath = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr REGSAM kRecordAccess = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS;
constexpr LogLevel kFlaggedWarning = kLogWarning | 0x80;

constexpr const char16_t* kVendorPath = u"Software\\Ferovane";

std::u16string productKeyPath(const std::u16string& group) { return concat({kVendorPath, "\\", productName(group)}); }
std::u16string installRecordPath(const std::u16string& group) {
  return concat({productKeyPath(group), "\\Demo Version"});
}

std::vector<std::u16string> valueNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD index = 0;; ++index) {
    std::optional<std::u16string> name = valueName(key, index);
    if (!name) return names;
    names.push_back(std::move(*name));
  }
}

std::vector<std::u16string> subKeyNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD index = 0;; ++index) {
    std::optional<std::u16string> name = subKeyName(key, index);
    if (!name) return names;
    names.push_back(std::move(*name));
  }
}

std::vector<std::u16string> elementSubKeyNames(HKEY key) {
  std::vector<std::u16string> names = subKeyNames(key);
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::u16string& name) { return !parseElementKeyName(name); }),
              names.end());
  return names;
}

std::vector<XmlNodePtr> elementChildren(const XmlNode& element) {
  std::vector<XmlNodePtr> children;
  for (const XmlNodePtr& child : element.children()) {
    if (!child->isText()) children.push_back(child);
  }
  return children;
}

// Deletes a key and the keys below it that the filter accepts, each through the handle it was
// opened with and without following links; a link is deleted as a link (its target keeps its
// values and subkeys). Anything the filter leaves below a key makes its deletion fail.
void deleteKeyTree(HKEY parent, const std::u16string& name, const std::u16string& shownPath,
                   std::vector<std::u16string> (*children)(HKEY)) {
  UnfollowedKey key = openUnfollowedKey(parent, name, DELETE | KEY_ENUMERATE_SUB_KEYS);
  if (key.isLink) {
    log({"The registry key ", shownPath, " is a link; deletes the link alone, not what it leads to"}, kLogWarning,
        u"regmisc");
  } else {
    for (const std::u16string& child : children(key.handle.get())) {
      deleteKeyTree(key.handle.get(), child, concat({shownPath, "\\", child}), children);
    }
  }
  deleteKeyThrough(key.handle.get());
}

// Deletes a stale child key and the child keys below it.
void deleteElementTree(HKEY parent, const std::u16string& name) {
  if (!parseElementKeyName(name)) return;
  deleteKeyTree(parent, name, name, elementSubKeyNames);
}

}  // namespace

void writeUninstallEntry(const FilePath& launcherPath, const std::optional<FilePath>& customIconPath,
                         const std::u16string& productName, const std::u16string& displayName, HKEY root) {
  try {
    RegistryKeyHandle key =
        createOwnedKey(root, concat({kUninstallPath, "\\", productName}), KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
    const std::u16string launcher = quoteArgument(launcherPath.text());
    writeValue(textValue(displayName), key.get(), u"DisplayName");
    writeValue(textValue(concat({launcher, " -uninstall -launchrunonce:false"})), key.get(), u"UninstallString");
    writeValue(textValue(u"Ferovane ApS"), key.get(), u"Publisher");
    writeValue(textValue(customIconPath ? quoteArgument(customIconPath->text()) : launcher), key.get(), u"DisplayIcon");
    writeValue(numberValue(1), key.get(), u"NoRepair");
    writeValue(numberValue(1), key.get(), u"NoModify");
  } catch (const IoError& error) {
    log(error, u"When writing uninstaller information", kLogWarning, u"uninst");
  }
}

void removeUninstallEntry(HKEY root, const std::u16string& productName) {
  try {
    RegistryKeyHandle key = openOwnedKey(root, kUninstallPath, KEY_ENUMERATE_SUB_KEYS);
    deleteOwnedKey(key.get(), productName);
  } catch (const IoError& error) {
    log({"When uninstalling uninstaller:", error.text()}, kLogWarning, u"uninst");
  }
}

void removeRunEntry(const std::u16string& group) {
  try {
    RegistryKeyHandle key = openOwnedKey(HKEY_CURRENT_USER, kRunPath, KEY_SET_VALUE);
    deleteValue(key.get(), productName(group));
  } catch (const IoError& error) {
    log({"Could not delete startup entry: ", error.text()}, kFlaggedWarning, u"FeroProto");
  }
}

void writeInstallRecord(const std::u16string& group, HKEY root, const XmlNode& element) {
  RegistryKeyHandle key = createOwnedKey(root, installRecordPath(group), kRecordAccess);
  writeElement(key.get(), element);
}

XmlNodePtr readInstallRecord(const std::u16string& group, HKEY root) {
  RegistryKeyHandle key = openKey(root, installRecordPath(group), KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS);
  return readElement(key.get(), u"e");
}

void removeProductKey(HKEY root, const std::u16string& group) {
  RegistryKeyHandle vendor = openOwnedKey(root, kVendorPath, KEY_ENUMERATE_SUB_KEYS);
  deleteKeyTree(vendor.get(), productName(group), productKeyPath(group), subKeyNames);
}

void writeElement(HKEY key, const XmlNode& element) {
  for (const std::u16string& name : valueNames(key)) {
    if (isXmlName(name) && !element.hasAttribute(name)) deleteValue(key, name);
  }
  for (const auto& [name, value] : element.attributes()) writeValue(textValue(value), key, name);

  const std::vector<XmlNodePtr> children = elementChildren(element);
  std::vector<std::u16string> childKeys;
  for (std::size_t i = 0; i < children.size(); ++i) childKeys.push_back(elementKeyName(i, children[i]->name()));
  for (const std::u16string& name : elementSubKeyNames(key)) {
    if (std::find(childKeys.begin(), childKeys.end(), name) == childKeys.end()) deleteElementTree(key, name);
  }
  for (std::size_t i = 0; i < children.size(); ++i) {
    RegistryKeyHandle childKey = createOwnedKey(key, childKeys[i], kRecordAccess);
    writeElement(childKey.get(), *children[i]);
  }
}

XmlNodePtr readElement(HKEY key, const std::u16string& name) {
  XmlNodePtr element = XmlNode::create(name);
  for (const std::u16string& valueName : valueNames(key)) {
    const RegistryValue value = readValue(key, valueName);
    if (value.type != kRegSz) throw DataError("A registry entry did not have string type");
    if (isXmlName(valueName)) element->setAttribute(valueName, valueText(value));
  }
  struct Child {
    std::int64_t index;
    XmlNodePtr element;
  };
  std::vector<Child> children;
  for (const std::u16string& keyName : elementSubKeyNames(key)) {
    const ElementKeyName parsed = *parseElementKeyName(keyName);
    RegistryKeyHandle childKey = openKey(key, keyName, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS);
    children.push_back({parsed.index, readElement(childKey.get(), parsed.elementName)});
  }
  std::stable_sort(children.begin(), children.end(),
                   [](const Child& a, const Child& b) { return a.index < b.index; });
  for (const Child& child : children) element->addChild(child.element);
  return element;
}

}  // namespace fero
