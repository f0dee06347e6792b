/*
 * Builds the registry writes that register the installed client's COM control for a group, and the
 * paths of two related policy keys. Each group name maps to a fixed set of class, interface and
 * type-library identifiers, and an unknown name is logged and falls back to the standard group.
 * controlScript records everything as one RegistryScript nested under Software\Classes, with every
 * openKey matched by a closeKey or closeSharedKey. The sharing comment covers the AppID entry, and
 * the same close is used on the Interface, TypeLib, CLSID and AppID keys and on Software\Classes
 * itself.
 */
#include "registry/control_registration.h"

#include "base/log_entry.h"
#include "base/utf8.h"
#include "base/values.h"

namespace fero {

namespace {

// Fixed for the life of the product: the installed client registers its control under these.
// The identifiers are ASCII, kept in eight bits.
struct GroupGuids {
  const char16_t* group;
  const char* classId;
  const char* interfaceId;
  const char* typeLibraryId;
};

// Looked up in this order; the standard group "" comes last and is the fallback.
constexpr GroupGuids kGroupGuids[] = {
    {u"INT", "CEBEE034-CB97-48DA-99C7-1216B292789D", "8E6780C0-9BE0-4CF3-A43E-2F63FBD5B947",
     "FA076D2D-BD32-43A0-9FA1-3353F9A7C2B3"},
    {u"TEST", "EFBD8744-8355-4B26-8C49-793E0E013687", "E35EDAEE-B49B-4160-B593-64BCE7FD7485",
     "411FAD5F-E5D3-4278-B3B6-3F68C0354E92"},
    {u"HEAD", "B3525D20-CAE0-4F3C-A4F6-22277093EDA7", "1AD70BD3-3F79-45DE-BF20-8061116D461C",
     "28459F97-9921-4776-B747-88F0EABF39B1"},
    {u"", "BCB454C0-4F83-4B96-B2B6-0A623639A03C", "DD50B246-3336-4EEE-9356-CA67C1E5122A",
     "933461C3-DDDE-4D29-85AD-E0933997C091"},
};

constexpr const char16_t* kElevationPolicyGuid = u"93EB7890-AF45-43AD-9F1E-A2D8ED304D90";

// The standard automation marshaller that proxies the control's interface.
constexpr const char16_t* kAutomationProxy = u"{00020424-0000-0000-C000-000000000046}";

const GroupGuids& entryOf(const std::u16string& group) {
  for (const GroupGuids& entry : kGroupGuids) {
    // The u16string is compared with the entry's char16_t pointer by content.
    if (group == entry.group) return entry;
  }
  // The error is only logged, never raised, so a misspelt group quietly registers the standard
  // group's identifiers.
  log({"Unknown group: ", group}, kLogError, u"");
  // Index 3 is the standard "" entry, so reordering kGroupGuids must keep it last.
  return kGroupGuids[3];
}

// The table holds bare identifiers, while the registry keys and values use the braced form, so X
// becomes {X}.
std::u16string braced(const std::u16string& guid) { return concat({"{", guid, "}"}); }

}  // namespace

// The identifiers are ASCII, so fromAscii widens each byte to one char16_t.
std::u16string controlClassId(const std::u16string& group) { return fromAscii(entryOf(group).classId); }
std::u16string controlInterfaceId(const std::u16string& group) { return fromAscii(entryOf(group).interfaceId); }
std::u16string controlTypeLibraryId(const std::u16string& group) { return fromAscii(entryOf(group).typeLibraryId); }

ControlGuids controlGuids(const std::u16string& group) {
  return ControlGuids{controlClassId(group), controlInterfaceId(group), controlTypeLibraryId(group)};
}

RegistryScript controlScript(const std::u16string& group, const std::optional<std::u16string>& dllPath) {
  // Uses the group's own identifiers, while the overload below lets a caller supply others.
  return controlScript(group, controlGuids(group), dllPath);
}

RegistryScript controlScript(const std::u16string& group, const ControlGuids& guids,
                             const std::optional<std::u16string>& dllPath) {
  const std::u16string clsid = braced(guids.classId);
  const std::u16string iid = braced(guids.interfaceId);
  const std::u16string libid = braced(guids.typeLibraryId);
  // For group TEST this gives ferovanepluginTEST.client and ferovanepluginTEST.client.1; for the
  // standard group it gives ferovaneplugin.client.
  const std::u16string programId = concat({"ferovaneplugin", group, ".client"});
  const std::u16string versionedProgramId = concat({programId, ".1"});
  RegistryScript script;
  script.openKey(u"Software\\Classes");

  script.openKey(u"Interface");
  // Interface\{iid} names the interface, sends both proxy entries to the automation marshaller and
  // points back at type library 1.0.
  script.openKey(iid).setValue(u"", u"Iclient");
  script.openKey(u"ProxyStubClsid").setValue(u"", kAutomationProxy).closeKey();
  script.openKey(u"ProxyStubClsid32").setValue(u"", kAutomationProxy).closeKey();
  script.openKey(u"TypeLib").setValue(u"", libid).setValue(u"Version", u"1.0").closeKey();
  script.closeKey();
  script.closeSharedKey();

  script.openKey(u"TypeLib");
  script.openKey(libid);
  script.openKey(u"1.0").setValue(u"", concat({"ferovaneplugin", group}));
  script.openKey(u"0");
  // The type library lives in the control library, so both this win32 entry and InprocServer32
  // below get dllPath.
  script.openKey(u"win32").setValue(u"", dllPath).closeKey();
  script.closeKey();
  script.openKey(u"FLAGS").setValue(u"", u"0").closeKey();
  script.openKey(u"HELPDIR").setValue(u"", u"").closeKey();
  script.closeKey();
  script.closeKey();
  script.closeSharedKey();

  script.openKey(programId).setValue(u"", u"client Object");
  script.openKey(u"CLSID").setValue(u"", clsid).closeKey();
  script.openKey(u"CurVer").setValue(u"", versionedProgramId).closeKey();
  script.closeKey();

  script.openKey(versionedProgramId).setValue(u"", u"client Object");
  script.openKey(u"CLSID").setValue(u"", clsid).closeKey();
  script.closeKey();

  script.openKey(u"CLSID");
  // AppID reuses the type-library identifier, which also names the AppID key written below.
  script.openKey(clsid).setValue(u"", u"client Object").setValue(u"AppID", libid);
  script.openKey(u"ProgID").setValue(u"", versionedProgramId).closeKey();
  script.openKey(u"Programmable").closeKey();
  script.openKey(u"TypeLib").setValue(u"", libid).closeKey();
  script.openKey(u"VersionIndependentProgID").setValue(u"", programId).closeKey();
  script.openKey(u"InprocServer32").setValue(u"", dllPath).setValue(u"ThreadingModel", u"apartment").closeKey();
  script.closeKey();
  script.closeSharedKey();

  script.openKey(u"AppID");
  script.openKey(libid).setValue(u"", u"activex").closeKey();
  // Every group's control library has this file name, so the key is shared between groups;
  // removeControl deletes it only when it names this group's AppID.
  script.openKey(u"activex.DLL").setValue(u"AppID", libid).closeSharedKey();
  script.closeSharedKey();

  script.closeSharedKey();
  return script;
}

std::u16string preapprovalPath(const std::u16string& group) {
  // The pre-approval key is named after the group's class identifier in braces.
  return concat({"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\PreApproved\\{", controlClassId(group), "}"});
}

std::u16string elevationPolicyPath() {
  // Each policy is a GUID-named subkey of ElevationPolicy; that subkey is what the client writes.
  return concat(
      {"Software\\Microsoft\\Internet Explorer\\Low Rights\\ElevationPolicy\\", braced(kElevationPolicyGuid)});
}

}  // namespace fero
