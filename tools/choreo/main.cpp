// oxtrelle-choreo: compiles a production's choreography into the player's track files,
// and brings track files saved by a sync-track editor back into the choreography.
//
//   oxtrelle-choreo compile <choreography.txt> <track folder>
//   oxtrelle-choreo decompile <track folder> <choreography.txt> [-o <output>|-o -]
//   oxtrelle-choreo show <file.track>...
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "choreography.h"
#include "../common/read_file.h"

namespace fs = std::filesystem;

namespace {

// Leaves a file that already holds these bytes alone, so that its time stamp (and what
// depends on it) stays put.
void WriteIfChanged(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == bytes.size() &&
      ReadText(path) == bytes)
    return;
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  fs::rename(temp, path);
}

bool IsTrackFile(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.size() > 7 && name[0] == '_' && path.extension() == ".track";
}

std::string TrackNameOf(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.substr(1, name.size() - 1 - 6);
}

int Compile(const fs::path& source, const fs::path& folder) {
  const choreo::Choreography c = choreo::Parse(ReadText(source), source.string());
  fs::create_directories(folder);
  std::set<std::string> written;
  std::string list;
  for (const choreo::Track& t : c.tracks) {
    const std::string file = choreo::TrackFileName(t.name);
    WriteIfChanged(folder / file, choreo::EncodeTrackFile(t.keys));
    written.insert(file);
    list += file + "\n";
  }
  // A track taken out of the choreography must not live on in the folder.
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (IsTrackFile(entry.path()) && !written.count(entry.path().filename().string()))
      fs::remove(entry.path());
  }
  // The tracks in the order the program opens them, for whoever packs them.
  WriteIfChanged(folder / "tracks.list", list);
  return 0;
}

int Decompile(const fs::path& folder, const fs::path& source, const std::string& output) {
  choreo::Choreography c = choreo::Parse(ReadText(source), source.string());
  std::map<std::string, fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (IsTrackFile(entry.path())) files[TrackNameOf(entry.path())] = entry.path();

  for (choreo::Track& t : c.tracks) {
    auto it = files.find(t.name);
    if (it == files.end()) {
      std::fprintf(stderr, "oxtrelle-choreo: no track file for %s, kept as written\n",
                   t.name.c_str());
      continue;
    }
    t.keys = choreo::DecodeTrackFile(ReadText(it->second), it->second.string());
    files.erase(it);
  }
  // Tracks the editor saved that the choreography does not know yet; their default
  // lives in the program, so the text cannot give it.
  for (const auto& [name, path] : files) {
    std::fprintf(stderr, "oxtrelle-choreo: new track %s added at the end\n", name.c_str());
    choreo::Track t;
    t.name = name;
    t.keys = choreo::DecodeTrackFile(ReadText(path), path.string());
    c.tracks.push_back(std::move(t));
  }
  const std::string text = choreo::Format(c);
  if (output == "-")
    std::cout << text;
  else
    WriteIfChanged(output.empty() ? source : fs::path(output), text);
  return 0;
}

int Show(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    const fs::path path = argv[i];
    choreo::Track t;
    t.name = IsTrackFile(path) ? TrackNameOf(path) : path.stem().string();
    t.keys = choreo::DecodeTrackFile(ReadText(path), path.string());
    for (const std::string& line : choreo::FormatTrack(t)) std::cout << line << "\n";
  }
  return 0;
}

int Usage(std::FILE* to = stderr, int code = 2) {
  std::fprintf(to,
               "usage: oxtrelle-choreo compile <choreography.txt> <track folder>\n"
               "       oxtrelle-choreo decompile <track folder> <choreography.txt> [-o <file>|-o -]\n"
               "       oxtrelle-choreo show <file.track>...\n");
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h") return Usage(stdout, 0);
    if (command == "compile" && argc == 4) return Compile(argv[2], argv[3]);
    if (command == "decompile" && (argc == 4 || (argc == 6 && std::string(argv[4]) == "-o")))
      return Decompile(argv[2], argv[3], argc == 6 ? argv[5] : "");
    if (command == "show" && argc > 2) return Show(argc, argv);
    return Usage();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oxtrelle-choreo: %s\n", e.what());
    return 1;
  }
}
