// oxtrelle-runtree: assembles build/run/<production>/, the folder the player runs in, and
// lists what goes into that production's pack.
//
//   oxtrelle-runtree <production> --data <repository data> --generated <generated data>
//                    --tracks <compiled track folder> --out <run tree> --pack-list <file>
//                    --pack-tool <oxtrelle-pack>
//
// The run tree's data/ gets the hand-written files of the repository's data/ (without
// the choreography sources), the generated files, and the production's compiled tracks
// under data/sync_tracker/. Of the music folders only the files this production reads
// are copied: soundtracks are large and every production has its own. Files that no
// longer belong are removed, and files that did not change are left alone.
//
// The pack list names what the production reads, in the order it reads them, each with
// the way it is loaded (a "--nul" line prefix for loads that ask for a trailing NUL):
// the music description, its soundtrack, note data and controller templates, then the
// sync tracks. The pack tool then writes data.zdr from that list with the engine's write
// mode, but only when the list or one of the listed files changed (a hash of both is kept
// beside the list), so that assembling a tree that is up to date costs a few reads.
// Until the scene manager exists that is all a production reads; once the program's own
// write mode can load a production, its pack should be written by running the program in
// that mode instead.
#include <tinyxml2.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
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

const tinyxml2::XMLElement* Child(const tinyxml2::XMLElement* e, const char* name) {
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

  std::vector<Read> ProductionReads(int production) {
    CreateSystemConfig(production, 0);
    const std::string music = Config().musicFile;
    std::vector<Read> reads;
    // Start-up shows the loading image before anything else is read.
    if (!Config().loadingImage.empty()) reads.push_back({Config().loadingImage, false});
    if (Extension(music) != ".xml") {
      reads.push_back({music, false});
    } else {
      reads.push_back({music, true});
      const std::string text = ReadText(SourceOf(music));
      tinyxml2::XMLDocument doc;
      doc.Parse(text.data(), text.size());
      if (doc.Error()) throw std::runtime_error(music + ": " + doc.ErrorStr());
      const tinyxml2::XMLElement* root = doc.FirstChildElement("modulators");
      if (!root) throw std::runtime_error(music + ": no <modulators> element");
      const std::string folder = Folder(music);
      const char* stream = root->Attribute("stream_filename");
      if (!stream) throw std::runtime_error(music + ": no stream_filename");
      reads.push_back({folder + stream, false});
      const char* notes = root->Attribute("notedata_filename");
      if (!notes) notes = root->Attribute("mididata_filename");
      if (!notes) throw std::runtime_error(music + ": no note data named");
      if (Extension(notes) != ".mid")
        throw std::runtime_error(music + ": only MIDI note data is assembled so far");
      reads.push_back({folder + notes, true});
      std::set<std::string> templates;
      for (const tinyxml2::XMLElement* m = root->FirstChildElement(); m; m = m->NextSiblingElement()) {
        // An element with an "lfo" child is an LFO whatever else it holds; only LFOs
        // read templates.
        const tinyxml2::XMLElement* t = Child(Child(Child(Child(m, "lfo"), "tempo"), "controller"), "template");
        const char* file = t ? t->Attribute("file") : nullptr;
        if (file && templates.insert(folder + file).second) reads.push_back({folder + file, true});
      }
    }
    std::istringstream list(ReadText(_tracks / "tracks.list"));
    for (std::string name; std::getline(list, name);)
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

// Runs the pack tool on the run tree with the list; throws when it fails.
void RunPackTool(const std::string& tool, const fs::path& run_tree, const fs::path& list) {
  const std::string tree = run_tree.string();
  const std::string at_list = "@" + fs::absolute(list).string();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start " + tool);
  if (pid == 0) {
    execl(tool.c_str(), tool.c_str(), tree.c_str(), at_list.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(tool + " failed for " + tree);
}

int Usage() {
  std::fprintf(stderr,
               "usage: oxtrelle-runtree <production> --data DIR --generated DIR --tracks DIR "
               "--out DIR --pack-list FILE --pack-tool FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc != 14) return Usage();
    std::map<std::string, std::string> options;
    for (int i = 2; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
    for (const char* o : {"--data", "--generated", "--tracks", "--out", "--pack-list", "--pack-tool"})
      if (!options.count(o)) return Usage();
    const int production = std::stoi(argv[1]);
    const fs::path out = options["--out"];

    Assembler assembler(options["--data"], options["--generated"], options["--tracks"], out);
    const std::vector<Read> reads = assembler.ProductionReads(production);
    const std::map<std::string, fs::path> plan = assembler.Plan(reads);
    assembler.Apply(plan);

    std::string list;
    for (const Read& r : reads) list += (r.nul ? "--nul " : "") + r.path + "\n";
    uint64_t hash = Fnv1a(14695981039346656037ull, list);
    for (const Read& r : reads) hash = Fnv1a(hash, ReadText(plan.at(r.path)));
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%016llx\n", static_cast<unsigned long long>(hash));

    const fs::path list_path = options["--pack-list"];
    const fs::path stamp_path = list_path.string() + ".hash";
    if (list_path.has_parent_path()) fs::create_directories(list_path.parent_path());
    if (fs::exists(out / "data.zdr") && fs::exists(stamp_path) && ReadText(stamp_path) == stamp &&
        fs::exists(list_path) && ReadText(list_path) == list)
      return 0;
    std::ofstream(list_path, std::ios::binary | std::ios::trunc) << list;
    fs::remove(stamp_path);
    RunPackTool(options["--pack-tool"], out, list_path);
    std::ofstream(stamp_path, std::ios::binary | std::ios::trunc) << stamp;
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oxtrelle-runtree: %s\n", e.what());
    return 1;
  }
}
