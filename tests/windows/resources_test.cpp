// Lookups in the running executable (exported functions, RCDATA resources)
// and the resources both executables carry: icon, version block, manifest.

#include <tests/windows/harness.h>

#include <engine/executable_symbols.h>

#include <cstring>
#include <string>

// Found by name, as the application finds the window commands.
extern "C" __declspec(dllexport) int orbay_windows_test_export(int x) { return x * 3 + 1; }

namespace {

WIN_TEST(resource_lookup_finds_the_pack_in_place) {
  std::string error;
  const auto pack = engine::findExecutableResource(30101, &error);
  REQUIRE(pack.has_value());
  CHECK(error.empty());
  // "ORBAYPACK\0" as written, then two 16-bit words, little-endian.
  const unsigned char expected[] = {'O', 'R', 'B', 'A', 'Y', 'P', 'A', 'C', 'K', 0, 0x01, 0x02, 0xFF, 0xFF};
  CHECK_EQ(pack->size(), sizeof expected);
  CHECK(pack->size() == sizeof expected && std::memcmp(pack->data(), expected, sizeof expected) == 0);
  // In place: the bytes are the loaded image's, not a copy.
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(self, MAKEINTRESOURCEW(30101), MAKEINTRESOURCEW(10));
  CHECK(info && LockResource(LoadResource(self, info)) == static_cast<const void*>(pack->data()));
}

WIN_TEST(resource_lookup_of_a_missing_id_is_empty_without_error) {
  std::string error;
  CHECK(!engine::findExecutableResource(30102, &error).has_value());
  CHECK(error.empty());
  // The icon is no RCDATA resource.
  CHECK(!engine::findExecutableResource(101, &error).has_value());
}

WIN_TEST(symbol_lookup_finds_exports_of_the_executable) {
  std::string error;
  using Export = int (*)(int);
  auto found = reinterpret_cast<Export>(engine::findExecutableSymbol("orbay_windows_test_export", &error));
  REQUIRE(found);
  CHECK_EQ(found(4), 13);
  CHECK(error.empty());

  CHECK(!engine::findExecutableSymbol("orbay_no_such_export", &error));
  CHECK(error.find("orbay_no_such_export") != std::string::npos);
}

// The icon group as a resource holds it: a header, then one 14-byte entry per
// picture naming its size and the id of its RT_ICON resource.
#pragma pack(push, 2)
struct IconGroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

WIN_TEST(application_icon_101_holds_every_size) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC group = FindResourceW(self, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
  REQUIRE(group);
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(self, group)));
  REQUIRE(data);
  WORD count = 0;
  std::memcpy(&count, data + 4, sizeof count);
  REQUIRE(SizeofResource(self, group) == 6 + count * sizeof(IconGroupEntry));
  std::string sizes;
  for (WORD i = 0; i < count; ++i) {
    IconGroupEntry e;
    std::memcpy(&e, data + 6 + i * sizeof e, sizeof e);
    sizes += (sizes.empty() ? "" : " ") + std::to_string(e.width ? e.width : 256);
    wintest::Row row("size " + std::to_string(e.width ? e.width : 256));
    CHECK(FindResourceW(self, MAKEINTRESOURCEW(e.id), RT_ICON));
  }
  CHECK_EQ(sizes, std::string("16 20 24 32 40 48 64 256"));

  // The system makes icons of it at the sizes a window asks for.
  for (int size : {16, 32, 48}) {
    wintest::Row row("loaded at " + std::to_string(size));
    HICON icon = static_cast<HICON>(LoadImageW(self, MAKEINTRESOURCEW(101), IMAGE_ICON, size, size, 0));
    CHECK(icon);
    if (!icon) continue;
    ICONINFO info{};
    BITMAP bitmap{};
    if (GetIconInfo(icon, &info)) {
      GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
      CHECK_EQ(bitmap.bmWidth, LONG(size));
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
    }
    DestroyIcon(icon);
  }
}

std::wstring versionString(const std::vector<BYTE>& block, const std::wstring& name) {
  struct Translation {
    WORD language, codePage;
  };
  Translation* t = nullptr;
  UINT size = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t), &size) ||
      size < sizeof *t)
    return L"(no translation)";
  wchar_t path[80];
  swprintf(path, 80, L"\\StringFileInfo\\%04x%04x\\%ls", t->language, t->codePage, name.c_str());
  wchar_t* value = nullptr;
  if (!VerQueryValueW(block.data(), path, reinterpret_cast<void**>(&value), &size) || !value)
    return L"(missing)";
  return value;
}

WIN_TEST(version_block_names_the_product_and_version) {
  HMODULE self = GetModuleHandleW(nullptr);
  CHECK(FindResourceW(self, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION));
  const std::wstring exe = wintest::selfPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  REQUIRE(size > 0);
  std::vector<BYTE> block(size);
  REQUIRE(GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  REQUIRE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) && fixed);
  CHECK_EQ(fixed->dwSignature, DWORD(0xFEEF04BD));
  // 0.1.0.0: major and minor in the high word, patch and build in the low.
  CHECK_EQ(fixed->dwProductVersionMS, DWORD(MAKELONG(1, 0)));
  CHECK_EQ(fixed->dwProductVersionLS, DWORD(0));
  CHECK_EQ(fixed->dwFileVersionMS, DWORD(MAKELONG(1, 0)));
  CHECK_EQ(fixed->dwFileType, DWORD(VFT_APP));

  CHECK_EQ(versionString(block, L"ProductName"), std::wstring(L"Orbay POS"));
  CHECK_EQ(versionString(block, L"ProductVersion"), std::wstring(L"0.1.0"));
  CHECK_EQ(versionString(block, L"FileVersion"), std::wstring(L"0.1.0"));
  CHECK_EQ(versionString(block, L"FileDescription"), std::wstring(L"OrbayRetail POS"));
}

std::wstring manifestSetting(const wchar_t* ns, const wchar_t* name) {
  wchar_t value[64] = L"";
  SIZE_T written = 0;
  if (!QueryActCtxSettingsW(0, nullptr, ns, name, value, ARRAYSIZE(value), &written)) return L"(unset)";
  return value;
}

// What the loader made of the manifest, read back from the process's own
// activation context rather than from the manifest text.
WIN_TEST(manifest_runs_as_invoker_aware_of_each_monitor_dpi) {
  HMODULE self = GetModuleHandleW(nullptr);
  CHECK(FindResourceW(self, MAKEINTRESOURCEW(1), RT_MANIFEST));

  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
  SIZE_T size = 0;
  REQUIRE(
      QueryActCtxW(0, nullptr, nullptr, RunlevelInformationInActivationContext, &level, sizeof level, &size));
  CHECK_EQ(int(level.RunLevel), int(ACTCTX_RUN_LEVEL_AS_INVOKER));
  CHECK_EQ(level.UiAccess, DWORD(0));

  CHECK_EQ(manifestSetting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
           std::wstring(L"PerMonitorV2"));
  CHECK_EQ(manifestSetting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
           std::wstring(L"true/pm"));
  // Nothing but the manifest asked for it: the process starts aware of each
  // monitor's DPI. Wine 8 has no second version of that awareness and gives
  // the first; Windows gives the second.
  const DPI_AWARENESS_CONTEXT context = GetThreadDpiAwarenessContext();
  CHECK_EQ(int(GetAwarenessFromDpiAwarenessContext(context)), int(DPI_AWARENESS_PER_MONITOR_AWARE));
  if (!wintest::underWine())
    CHECK(AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
}

}  // namespace
