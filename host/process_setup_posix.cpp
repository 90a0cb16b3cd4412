#include <host/process_setup.h>

#include <engine/project.h>

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

namespace host {

void attachConsole() {}

ComApartment::ComApartment() = default;
ComApartment::~ComApartment() = default;

void startFontConfiguration() {
  // The toolkit links fontconfig already; it is reached by name so the host
  // builds without its headers. Fontconfig takes its configuration once,
  // whichever thread asks first; a second asker meanwhile only waits or
  // reads it again.
  std::thread([] {
    void* fontconfig = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!fontconfig) return;
    if (auto init = reinterpret_cast<int (*)()>(dlsym(fontconfig, "FcInit"))) init();
    dlclose(fontconfig);
  }).detach();
}

namespace {

constexpr unsigned char kNativeClass = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kNativeOrder = __BYTE_ORDER == __LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;

// Reads exactly `size` bytes at `offset`, or fails.
bool readAt(int fd, std::uint64_t offset, void* into, std::size_t size) {
  auto* out = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
    if (n <= 0) return false;
    out += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

class File {
 public:
  explicit File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::vector<std::string> neededLibraries(const std::string& library) {
  // Only the headers and the dynamic section are read: an application
  // library with its debugging sections is some 80 MB.
  File file(library);
  if (file.fd() < 0) return {};
  const off_t end = lseek(file.fd(), 0, SEEK_END);
  if (end <= 0) return {};
  const auto size = static_cast<std::uint64_t>(end);
  auto within = [size](std::uint64_t offset, std::uint64_t length) {
    return offset <= size && length <= size - offset;
  };

  ElfW(Ehdr) header;
  if (!readAt(file.fd(), 0, &header, sizeof header)) return {};
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kNativeClass ||
      header.e_ident[EI_DATA] != kNativeOrder || header.e_phentsize != sizeof(ElfW(Phdr)) ||
      header.e_phnum == 0 || header.e_phnum == PN_XNUM)
    return {};
  const std::uint64_t tableSize = std::uint64_t(header.e_phnum) * sizeof(ElfW(Phdr));
  if (!within(header.e_phoff, tableSize)) return {};
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!readAt(file.fd(), header.e_phoff, segments.data(), tableSize)) return {};

  const ElfW(Phdr)* dynamic = nullptr;
  for (const auto& segment : segments)
    if (segment.p_type == PT_DYNAMIC) dynamic = &segment;
  if (!dynamic || !within(dynamic->p_offset, dynamic->p_filesz)) return {};
  std::vector<ElfW(Dyn)> entries(dynamic->p_filesz / sizeof(ElfW(Dyn)));
  if (entries.empty() ||
      !readAt(file.fd(), dynamic->p_offset, entries.data(), entries.size() * sizeof(ElfW(Dyn))))
    return {};

  std::uint64_t strings = 0, stringsSize = 0;
  bool haveStrings = false;
  std::vector<std::uint64_t> needed;
  for (const auto& entry : entries) {
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag == DT_NEEDED) needed.push_back(entry.d_un.d_val);
    if (entry.d_tag == DT_STRTAB) {
      strings = entry.d_un.d_ptr;
      haveStrings = true;
    }
    if (entry.d_tag == DT_STRSZ) stringsSize = entry.d_un.d_val;
  }
  if (!haveStrings || stringsSize == 0) return {};
  // The string table is given by its address once loaded: the segment that
  // holds that address says where in the file it lies.
  std::uint64_t stringsAt = 0;
  bool found = false;
  for (const auto& segment : segments)
    if (segment.p_type == PT_LOAD && strings >= segment.p_vaddr &&
        strings - segment.p_vaddr < segment.p_filesz) {
      stringsAt = segment.p_offset + (strings - segment.p_vaddr);
      found = true;
      break;
    }
  if (!found || !within(stringsAt, stringsSize)) return {};
  std::string table(stringsSize, '\0');
  if (!readAt(file.fd(), stringsAt, table.data(), table.size())) return {};

  std::vector<std::string> names;
  for (const std::uint64_t at : needed) {
    if (at >= table.size()) return {};
    const std::size_t stop = table.find('\0', at);
    if (stop == std::string::npos) return {};
    names.push_back(table.substr(at, stop - at));
  }
  return names;
}

struct LibraryLookAhead::Loading {
  std::thread thread;
};

LibraryLookAhead::LibraryLookAhead(const std::string& library) {
  if (library.empty()) return;
  loading_ = std::make_unique<Loading>();
  loading_->thread = std::thread([library] {
    // Found as the library's own load would find them: its search path
    // starts in the executable's folder, this one's too. They stay loaded
    // (nothing closes them): the application library keeps them for the
    // life of the process.
    for (const std::string& name : neededLibraries(library)) dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
  });
}

LibraryLookAhead::~LibraryLookAhead() {
  if (loading_ && loading_->thread.joinable()) loading_->thread.join();
}

std::string LibraryLookAhead::applicationLibrary() {
  // The toolkit, which is not up yet, finds the executable the same way.
  const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  if (executable.isEmpty()) return {};
  return engine::Project::forExecutable(QFileInfo(executable).absolutePath()).appLibraryPath.toStdString();
}

std::vector<std::string> entryArguments(int argc, char** argv) {
  return engine::entryArgumentsFromArgv(argc, argv);
}

}  // namespace host
