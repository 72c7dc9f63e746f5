// oxtrelle-runtree: assembles build/run/<production>/, the folder the player runs in, and
// has the player itself write its pack.
//
//   oxtrelle-runtree <production> --data <repository data> --generated <generated data>
//                    --tracks <compiled track folder> --out <run tree> --log <file>
//                    --pack-tool <oxtrelle-pack>
//
// The run tree's data/ is the loose tree: every hand-written file of the repository's
// data/ (without the choreography sources), every generated file, and the production's
// compiled tracks under data/sync_tracker/. Of the music folder only the files of this
// production's soundtrack are copied: soundtracks are large and every production has its
// own. Files that no longer belong are removed, and files that did not change are left
// alone.
//
// data.zdr is then written by the pack tool, which runs the player in write mode over the
// loose tree (under Xvfb when it is installed), so the pack holds exactly what the
// production reads, whatever its scenes load. That only happens when the loose tree or the
// player changed (a stamp of both is kept beside the log). The tool's per-file lines go to
// the log; the build shows one line per pack.
#include <tinyxml.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "system/system_config.h"
#include "../common/read_file.h"

namespace fs = std::filesystem;

namespace {

struct Read {
  std::string path;  // as the program names it, "data/..."
  bool nul = false;  // loaded with a trailing NUL
};

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (!fs::is_regular_file(b, ec) || fs::file_size(a) != fs::file_size(b)) return false;
  return ReadText(a) == ReadText(b);
}

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

const TiXmlElement* Child(const TiXmlElement* e, const char* name) {
  return e ? e->FirstChildElement(name) : nullptr;
}

class Assembler {
 public:
  Assembler(fs::path data, fs::path generated, fs::path tracks, fs::path out)
      : _data(std::move(data)), _generated(std::move(generated)), _tracks(std::move(tracks)),
        _out(std::move(out)) {}

  // Where a file the program names "data/<rest>" comes from.
  fs::path SourceOf(const std::string& program_path) const {
    if (program_path.rfind("data/", 0) != 0)
      throw std::runtime_error(program_path + " is not under data/");
    const std::string rest = program_path.substr(5);
    if (rest.rfind("sync_tracker/", 0) == 0) return _tracks / rest.substr(13);
    const fs::path hand = _data / rest, made = _generated / rest;
    if (fs::exists(hand) && fs::exists(made))
      throw std::runtime_error(program_path + " is both hand-written and generated");
    if (fs::exists(hand)) return hand;
    if (fs::exists(made)) return made;
    throw std::runtime_error(program_path + " is neither in " + _data.string() + " nor in " +
                             _generated.string());
  }

  // The files of the production's soundtrack: the description and what it names, or
  // the stream itself.
  std::vector<Read> MusicFiles(int production) {
    CreateSystemConfig(production, 0);
    const std::string music = Config().musicFile;
    std::vector<Read> reads;
    if (music.empty()) return reads;
    if (Extension(music) != ".xml") {
      reads.push_back({music, false});
      return reads;
    }
    reads.push_back({music, true});
    const std::string text = ReadText(SourceOf(music));
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    if (doc.Error()) throw std::runtime_error(music + ": " + doc.ErrorDesc());
    const TiXmlElement* root = doc.FirstChildElement("modulators");
    if (!root) throw std::runtime_error(music + ": no <modulators> element");
    const std::string folder = Folder(music);
    for (const char* attribute : {"stream_filename", "notedata_filename", "mididata_filename"})
      if (const char* file = root->Attribute(attribute)) reads.push_back({folder + file, false});
    for (const TiXmlElement* m = root->FirstChildElement(); m; m = m->NextSiblingElement()) {
      const TiXmlElement* t = Child(Child(Child(Child(m, "lfo"), "tempo"), "controller"), "template");
      if (const char* file = t ? t->Attribute("file") : nullptr) reads.push_back({folder + file, false});
    }
    return reads;
  }

  // The compiled tracks of the production.
  std::vector<Read> Tracks() const {
    std::vector<Read> reads;
    const fs::path list = _tracks / "tracks.list";
    if (!fs::is_regular_file(list)) throw std::runtime_error(list.string() + " does not exist");
    std::istringstream names(ReadText(list));
    for (std::string name; std::getline(names, name);)
      if (!name.empty()) reads.push_back({"data/sync_tracker/" + name, false});
    return reads;
  }

  // Every file of the run tree's data/, by program path, with where it comes from.
  std::map<std::string, fs::path> Plan(const std::vector<Read>& reads) const {
    std::map<std::string, fs::path> plan;
    std::set<std::string> read_paths;
    for (const Read& r : reads) read_paths.insert(r.path);
    auto add_tree = [&](const fs::path& root) {
      if (!fs::exists(root)) return;
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        if (rel.rfind("choreography/", 0) == 0) continue;  // sources, compiled below
        if (rel.rfind("sync_tracker/", 0) == 0) continue;
        if (rel.rfind("music/", 0) == 0 && !read_paths.count("data/" + rel)) continue;
        if (rel.size() > 5 && rel.substr(rel.size() - 5) == ".part") continue;
        const std::string path = "data/" + rel;
        if (plan.count(path))
          throw std::runtime_error(path + " is both hand-written and generated");
        plan[path] = entry.path();
      }
    };
    add_tree(_data);
    add_tree(_generated);
    for (const Read& r : reads)
      if (!plan.count(r.path)) plan[r.path] = SourceOf(r.path);
    for (const Read& r : reads)
      if (!fs::is_regular_file(plan[r.path]))
        throw std::runtime_error(r.path + ": " + plan[r.path].string() + " does not exist");
    return plan;
  }

  void Apply(const std::map<std::string, fs::path>& plan) const {
    const fs::path data = _out / "data";
    // A track that a sync-track editor saved into the run tree after it was assembled
    // would be lost by copying over it; it has to go back into the choreography first.
    std::vector<std::string> unsaved;
    for (const auto& [path, source] : plan) {
      const fs::path target = _out / path;
      if (path.rfind("data/sync_tracker/", 0) == 0 && fs::exists(target) &&
          !SameBytes(source, target) &&
          fs::last_write_time(target) > fs::last_write_time(source))
        unsaved.push_back(path);
    }
    if (!unsaved.empty()) {
      std::string message = "tracks in " + (_out / "data/sync_tracker").string() +
                            " were changed after the run tree was made (" + unsaved.front() +
                            (unsaved.size() > 1 ? " and " + std::to_string(unsaved.size() - 1) + " more" : "") +
                            "); bring them into the choreography with\n  oxtrelle-choreo decompile " +
                            (_out / "data/sync_tracker").string() +
                            " <the production's choreography .txt>\nor delete them to drop the edits";
      throw std::runtime_error(message);
    }
    for (const auto& [path, source] : plan) {
      const fs::path target = _out / path;
      if (SameBytes(source, target)) continue;
      fs::create_directories(target.parent_path());
      fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    }
    if (!fs::exists(data)) return;
    std::vector<fs::path> stale;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
      if (!entry.is_regular_file()) continue;
      if (!plan.count(fs::relative(entry.path(), _out).generic_string())) stale.push_back(entry.path());
    }
    for (const fs::path& p : stale) fs::remove(p);
    // Folders left empty, deepest first.
    std::vector<fs::path> folders;
    for (const auto& entry : fs::recursive_directory_iterator(data))
      if (entry.is_directory()) folders.push_back(entry.path());
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
      if (fs::is_empty(*it)) fs::remove(*it);
  }

 private:
  fs::path _data, _generated, _tracks, _out;
};

uint64_t Fnv1a(uint64_t hash, const std::string& bytes) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// A stamp of the loose tree (every file's path, size and time; unchanged files keep their
// time, see Apply) and of the pack tool, which carries the player's code.
std::string Stamp(const fs::path& data, const fs::path& tool, int production) {
  std::vector<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(data)) {
    if (!entry.is_regular_file()) continue;
    lines.push_back(fs::relative(entry.path(), data).generic_string() + " " +
                    std::to_string(entry.file_size()) + " " +
                    std::to_string(entry.last_write_time().time_since_epoch().count()));
  }
  std::sort(lines.begin(), lines.end());
  uint64_t hash = Fnv1a(14695981039346656037ull, std::to_string(production));
  for (const std::string& line : lines) hash = Fnv1a(hash, line + "\n");
  hash = Fnv1a(hash, std::to_string(fs::file_size(tool)) + " " +
                         std::to_string(fs::last_write_time(tool).time_since_epoch().count()));
  char text[32];
  std::snprintf(text, sizeof text, "%016llx\n", static_cast<unsigned long long>(hash));
  return text;
}

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// Runs the pack tool on the run tree, its output into the log; throws when it fails.
void RunPackTool(const std::string& tool, int production, const fs::path& run_tree,
                 const fs::path& log) {
  const std::string tree = fs::absolute(run_tree).string();
  const std::string id = std::to_string(production);
  const std::string xvfb = FindOnPath("xvfb-run");
  std::vector<std::string> args;
  if (!xvfb.empty()) {
    args = {xvfb, "-a", "-s", "-screen 0 1280x720x24"};
  } else if (!std::getenv("DISPLAY")) {
    throw std::runtime_error("writing the pack needs an X display: install xvfb (scripts/install-deps.sh)");
  }
  args.insert(args.end(), {tool, id, tree});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start " + tool);
  if (pid == 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("OXTRELLE_UNATTENDED", "1", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // The last lines of the log say why.
    std::istringstream lines(ReadText(log));
    std::vector<std::string> tail;
    for (std::string line; std::getline(lines, line);) {
      tail.push_back(line);
      if (tail.size() > 12) tail.erase(tail.begin());
    }
    std::string message = tool + " failed for production " + id + " (log: " + log.string() + ")";
    for (const std::string& line : tail) message += "\n  " + line;
    throw std::runtime_error(message);
  }
}

// Entries and size of the pack, from the lines the writer logged.
std::string PackSummary(const fs::path& log, const fs::path& pack) {
  std::istringstream lines(ReadText(log));
  size_t files = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.find("] ..file: ") != std::string::npos) ++files;
  return std::to_string(files) + " files, " + std::to_string(fs::file_size(pack)) + " bytes";
}

constexpr const char* kUsage =
    "usage: oxtrelle-runtree <production> --data DIR --generated DIR --tracks DIR --out DIR "
    "--log FILE --pack-tool FILE\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  try {
    if (argc != 14) return Usage();
    std::map<std::string, std::string> options;
    for (int i = 2; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
    for (const char* o : {"--data", "--generated", "--tracks", "--out", "--log", "--pack-tool"})
      if (!options.count(o)) return Usage();
    for (const char* o : {"--data", "--tracks"})
      if (!fs::is_directory(options[o]))
        throw std::runtime_error(std::string(o) + " " + options[o] + " is not a folder");
    if (!fs::is_regular_file(options["--pack-tool"]))
      throw std::runtime_error("pack tool " + options["--pack-tool"] + " does not exist");
    const int production = std::stoi(argv[1]);
    const fs::path out = options["--out"];

    Assembler assembler(options["--data"], options["--generated"], options["--tracks"], out);
    std::vector<Read> reads = assembler.MusicFiles(production);
    for (Read& r : assembler.Tracks()) reads.push_back(std::move(r));
    assembler.Apply(assembler.Plan(reads));

    const fs::path log = options["--log"];
    const fs::path stamp_path = log.string() + ".stamp";
    if (log.has_parent_path()) fs::create_directories(log.parent_path());
    const std::string stamp = Stamp(out / "data", options["--pack-tool"], production);
    if (fs::exists(out / "data.zdr") && fs::exists(stamp_path) && ReadText(stamp_path) == stamp &&
        fs::exists(log)) {
      std::printf("production %d: data.zdr up to date (%s)\n", production,
                  PackSummary(log, out / "data.zdr").c_str());
      return 0;
    }
    fs::remove(stamp_path);
    // Several trees are packed at once in a parallel build, each under its own Xvfb;
    // two of them can race for the same display number, which xvfb-run reports as a
    // failed start. That, and only that, is worth another try.
    for (int attempt = 1;; ++attempt) {
      try {
        RunPackTool(options["--pack-tool"], production, out, log);
        break;
      } catch (const std::runtime_error&) {
        if (attempt == 3 || ReadText(log).find("Xvfb failed to start") == std::string::npos) throw;
      }
    }
    std::ofstream(stamp_path, std::ios::binary | std::ios::trunc) << stamp;
    std::printf("production %d: wrote data.zdr (%s; list in %s)\n", production,
                PackSummary(log, out / "data.zdr").c_str(), log.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oxtrelle-runtree: %s\n", e.what());
    return 1;
  }
}
