// The image asset pack linked into the executable: the Linux counterpart of
// the RCDATA resource 30101. The assembler copies the pack file that the build
// names into a read-only section, so the pack is mapped with the program and
// the application reads its images in place.

#include <cstddef>

#ifndef ORBAY_ASSET_PACK_FILE
#error "ORBAY_ASSET_PACK_FILE must name the pack file to link in"
#endif

__asm__(
    ".pushsection .rodata.orbay_asset_pack,\"a\",@progbits\n"
    ".balign 16\n"
    ".globl orbay_asset_pack_begin\n"
    ".hidden orbay_asset_pack_begin\n"
    "orbay_asset_pack_begin:\n"
    ".incbin \"" ORBAY_ASSET_PACK_FILE
    "\"\n"
    ".globl orbay_asset_pack_end\n"
    ".hidden orbay_asset_pack_end\n"
    "orbay_asset_pack_end:\n"
    ".popsection\n");

extern "C" {
__attribute__((visibility("hidden"))) extern const unsigned char orbay_asset_pack_begin[];
__attribute__((visibility("hidden"))) extern const unsigned char orbay_asset_pack_end[];

// Looked up by name in the running executable (engine::findExecutableResource).
__attribute__((visibility("default"), used)) const unsigned char* orbay_resource_30101(std::size_t* size) {
  if (size) *size = static_cast<std::size_t>(orbay_asset_pack_end - orbay_asset_pack_begin);
  return orbay_asset_pack_begin;
}
}
