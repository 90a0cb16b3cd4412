// The shared program of the benchmarks: runs the case named by the program's
// own name (a link named after the case) or by its first argument, with the
// case's name in place of the program's as argv[0].

#include <bench/bench_support.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const auto& cases = bench::cases();
  const char* slash = std::strrchr(argv[0], '/');
  const std::string called = slash ? slash + 1 : argv[0];
  if (const auto it = cases.find(called); it != cases.end()) {
    bench::caseName() = it->first;
    return it->second(argc, argv);
  }
  if (argc > 1) {
    if (const auto it = cases.find(argv[1]); it != cases.end()) {
      bench::caseName() = it->first;
      return it->second(argc - 1, argv + 1);
    }
  }
  std::fprintf(stderr, "usage: %s <case> [arguments...]; the cases:\n", called.c_str());
  for (const auto& [name, run] : cases) std::fprintf(stderr, "  %s\n", name.c_str());
  return 2;
}
