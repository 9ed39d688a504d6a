#include "platform/output_paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace mq {

namespace {

namespace fs = std::filesystem;

// Where a path leads: the file there, or the place a file written to it would be created.
struct Place {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string where;  // when no file is there: the absolute path, its folders resolved
};

Place PlaceOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return {true, st.st_dev, st.st_ino, {}};
  std::error_code ec;
  fs::path p(path);
  // A dangling symbolic link: a file opened through it is created where it points.
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  const fs::path absolute = fs::absolute(p, ec);
  if (ec) return {false, 0, 0, p.lexically_normal().string()};
  const fs::path where = fs::weakly_canonical(absolute, ec);
  return {false, 0, 0, (ec ? absolute.lexically_normal() : where).string()};
}

bool Same(const Place& a, const Place& b) {
  if (a.exists != b.exists) return false;
  return a.exists ? a.device == b.device && a.inode == b.inode : a.where == b.where;
}

// The paths opening an output for writing empties: PATH, and PATH.part for one written whole.
std::vector<std::string> OpenedPaths(const PlannedOutput& o) {
  if (!o.whole) return {o.path};
  return {o.path, o.path + ".part"};
}

std::string NameOf(const PlannedOutput& o) { return o.name.empty() ? o.path : o.name; }

}  // namespace

bool SameFile(const std::string& a, const std::string& b) { return Same(PlaceOf(a), PlaceOf(b)); }

std::string OutputClash(const std::vector<std::string>& inputs, const std::vector<PlannedOutput>& outputs) {
  std::vector<Place> read;
  for (const std::string& in : inputs) read.push_back(PlaceOf(in));
  std::vector<std::vector<Place>> written;
  for (const PlannedOutput& o : outputs) {
    written.emplace_back();
    for (const std::string& path : OpenedPaths(o)) written.back().push_back(PlaceOf(path));
  }
  for (size_t o = 0; o < outputs.size(); ++o) {
    const std::vector<std::string> opened = OpenedPaths(outputs[o]);
    for (size_t w = 0; w < opened.size(); ++w)
      for (size_t i = 0; i < inputs.size(); ++i) {
        if (!Same(written[o][w], read[i])) continue;
        const std::string what = NameOf(outputs[o]) + (w == 0 ? " is" : ", written first as " + opened[w] + ", is");
        return what + " the data file " + inputs[i] + ", which is read and never written";
      }
  }
  for (size_t a = 0; a < outputs.size(); ++a)
    for (size_t b = a + 1; b < outputs.size(); ++b)
      for (const Place& pa : written[a])
        for (const Place& pb : written[b])
          if (Same(pa, pb))
            return NameOf(outputs[a]) + " and " + NameOf(outputs[b]) + " are one file: each output needs a file of its own";
  return {};
}

}  // namespace mq
