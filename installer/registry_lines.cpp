// The registry lines: what the host game reads under DOS to run the module.

#include "installer/installer.h"

Text DosDirectory(const DriveMap& drives, const Text& typed) {
  Text dos = typed;
  // Off a mapped drive the directory is a path of this machine and stays as typed.
  if (OnMappedDrive(drives, typed))
    for (char& c : dos)
      if (c == '/') c = '\\';
  return dos;
}

// The host game runs the module by this path, so it must be one DOS can open: "c:\"
// gives "c:\wandrick", not "c:\\wandrick". Two long directories can make the line
// longer than 255 characters; it is written whole.
Text RegistryLine(const DriveMap& drives, const Text& module_dir, const Text& host_dir) {
  Text module = DosDirectory(drives, module_dir);
  if (module.empty() || module.back() != '\\') module += '\\';
  return module + "wandrick * " + DosDirectory(drives, host_dir);
}

Text Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}
