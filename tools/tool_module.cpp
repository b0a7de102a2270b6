#include "tools/tool_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace kv::tool {
namespace {

// The directory of the running program.
std::string program_directory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string dir(path, static_cast<size_t>(n));
  return dir.substr(0, dir.rfind('/'));
}

}  // namespace

// Bound lazily: the libraries a module brings (cairo's reach X11 and pixman) hold thousands of
// symbols that one command never calls, and binding them all at the load cost a PDF of a few
// pages about 1 ms of its 16.
ParseResult<const void*> tool_module_entry(const char* module, const char* entry) {
  const std::string here = program_directory();
  std::string failure;
  for (const std::string& path :
       {here + "/" + module, here + "/" + KV_MODULE_DIR + "/" + module}) {
    void* loaded = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!loaded) {
      if (failure.empty()) failure = dlerror();
      continue;
    }
    if (const void* found = dlsym(loaded, entry)) return found;
    failure = path + " has no " + entry;
  }
  return ParseError{0, failure};
}

}  // namespace kv::tool
