// The set-up dialog's "Get mp3": copies the music out of the pack into the current folder.
#include <string>

#include "platform/window.h"
#include "util/data/datafile.h"
#include "util/data/datafile_internal.h"
#include "util/log.h"

using namespace datafile_detail;

namespace {

// Pack names may come from either kind of path, so both separators end a folder name.
std::string BaseName(const std::string& name) {
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace

void ExportMp3Files() {
  if (GetDataFileMode() != DataFileModeRead) OX_EXIT("Can only get mp3 in read mode!");

  for (const DataFileEntry& entry : DataFileEntries()) {
    if (entry.name.find("mp3") == std::string::npos) continue;
    LogVerbose("Found an mp3 here: {}", entry.name);
    const std::string out_name = BaseName(entry.name);
    LogVerbose("File name without path is {}", out_name);
    // These would name the current folder or its parent (or nothing at all), never a file
    // of its own; one odd entry should not cost the viewer the rest of the music.
    if (out_name.empty() || out_name == "." || out_name == "..") {
      Log("[DATA] Not exporting {}: '{}' is no usable file name", entry.name, out_name);
      continue;
    }

    // Written beside the target and renamed over it, so a failed export never leaves a
    // truncated file that looks like the song.
    ReplacingFileWriter writer;
    if (!writer.Open(out_name)) {
      Log("[DATA] {}: {}", out_name, writer.error());
      OX_EXITF("Failed to create output file for {}", out_name);
    }
    if (!writer.Write(entry.bytes.data(), entry.bytes.size()) || !writer.Commit()) {
      OX_EXITF("Failed to write {} ({} bytes) to the current folder: {}", out_name,
               entry.bytes.size(), writer.error());
    }
    platform::MessageBox("Success",
                         "Successfully exported " + out_name + " to the current folder",
                         platform::MessageBoxButtons::Ok);
  }
}
