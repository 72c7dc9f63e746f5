// The data-file service: serving assets by name from disk, from the pack in memory, or
// from disk while recording each one for a new pack.
#include "util/data/datafile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <zlib.h>

#include "util/data/datafile_internal.h"
#include "util/log.h"

using namespace datafile_detail;

namespace datafile_detail {

DataFileService& State() {
  static DataFileService service;
  return service;
}

}  // namespace datafile_detail

namespace {

void ReportProgress() {
  if (const DataFileProgressHook hook = State().progress_hook) hook();
}

// The single entry of that exact name, for a load in Read mode.
DataFileEntry& FindPackEntry(const std::string& name) {
  DataFileEntry* found = nullptr;
  for (DataFileEntry& entry : State().entries) {
    if (entry.name != name) continue;
    if (found) {
      throw std::runtime_error("Ouch, found more than one entry for " + name +
                               " in datafile. Duplicates make no sense here.");
    }
    found = &entry;
  }
  if (!found) throw std::runtime_error("Could not find datafile entry for file " + name);
  return *found;
}

std::vector<unsigned char> LoadFromPack(const std::string& name) {
  DataFileEntry& entry = FindPackEntry(name);
  std::vector<unsigned char> result = entry.bytes;
  entry.used = true;
  ReportProgress();
  return result;
}

bool HasEntry(const std::string& name) {
  const auto& entries = State().entries;
  return std::any_of(entries.begin(), entries.end(),
                     [&](const DataFileEntry& e) { return e.name == name; });
}

// Write mode: remember the first load of each name as a pack entry. Returns false for a
// name that is recorded already; such a load leaves the loading screen alone.
bool RecordLoad(const std::string& name, const std::vector<unsigned char>& bytes,
                bool log_duplicate_after_init) {
  DataFileService& s = State();
  if (HasEntry(name)) {
    if (!s.init_finished || log_duplicate_after_init) {
      Log("[DATA] Skipping duplicate entry for {}", name);
    }
    return false;
  }
  if (s.init_finished) {
    throw std::runtime_error("Uh-oh! Tried to load file " + name + " after datafile is written!");
  }
  AddDataFileEntry(DataFileEntry{name, bytes, false});
  return true;
}

// The C library on the platform this engine grew up on turns CRLF into LF when a file is
// opened in text mode ("rt"), and shader sources and other text assets were written with
// that in mind. glibc never translates, so text-mode reads do it here to get the same
// bytes on every machine. Only CR directly followed by LF is folded; a lone CR stays. (That
// C library would also stop at a Ctrl-Z byte in text mode; no text asset holds one, so that
// quirk is deliberately not copied.)
size_t FoldCrLf(unsigned char* data, size_t size) {
  size_t out = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
    data[out++] = data[i];
  }
  return out;
}

}  // namespace

// ---- state ---------------------------------------------------------------------------------

void SetDataFileMode(int32_t mode) { State().mode = mode; }
int32_t GetDataFileMode() { return State().mode; }
void SetDataFileInitFinished() { State().init_finished = true; }
bool DataFileInitFinished() { return State().init_finished; }
size_t DataFileEntryCount() { return State().entries.size(); }

size_t DataFileUsedEntryCount() {
  const auto& entries = State().entries;
  return static_cast<size_t>(std::count_if(entries.begin(), entries.end(),
                                           [](const DataFileEntry& e) { return e.used; }));
}

const std::vector<DataFileEntry>& DataFileEntries() { return State().entries; }

void ResetDataFileService() { State() = DataFileService{}; }

void SetDataFileProgressHook(DataFileProgressHook hook) { State().progress_hook = hook; }

void SetGzipSizeLimit(uint64_t bytes) { State().gzip_size_limit = bytes; }
void SetPackPayloadLimit(uint64_t bytes) {
  State().pack_payload_limit = std::min(bytes, kMaxPackPayload);
}

void AddDataFileEntry(DataFileEntry&& entry) { State().entries.push_back(std::move(entry)); }

// ---- loads -----------------------------------------------------------------------------

void RegisterFileLoad(const std::string& name) {
  DataFileService& s = State();
  if (s.init_finished && s.mode == DataFileModeWrite) {
    if (s.loaded_names.count(name)) return;
    OX_EXITF("Tried to load file '{}' after DataFile init was finished!", name);
  }
  s.loaded_names.insert(name);
}

std::vector<unsigned char> ReadFileFromDisk(const std::string& name, const char* open_mode,
                                            bool add_nul) {
  RegisterFileLoad(name);
  uint64_t length = 0;
  UniqueFd fd = OpenRegularFile(name, length);
  if (!fd) throw std::runtime_error("Failed to open file " + name);

  const bool text = open_mode && std::strchr(open_mode, 't') != nullptr;
  std::vector<unsigned char> result(static_cast<size_t>(length) + (add_nul ? 1 : 0));
  const int64_t count = ReadFully(fd.get(), result.data(), length);
  if (count <= 0) {
    std::string message = "Tried to read " + std::to_string(length) + " bytes from " + name +
                          ", got " + std::to_string(count);
    if (count < 0) message += std::string(" (") + std::strerror(errno) + ")";
    throw std::runtime_error(message);
  }
  // A file that shrank under us gives fewer bytes; one that grew is read to its old length.
  size_t size = static_cast<size_t>(count);
  if (text) size = FoldCrLf(result.data(), size);
  result.resize(size + (add_nul ? 1 : 0));
  if (add_nul) result[size] = 0;
  return result;
}

std::vector<unsigned char> LoadFile(const std::string& name, const char* open_mode,
                                    bool add_nul) {
  RegisterFileLoad(name);
  if (State().mode == DataFileModeRead) return LoadFromPack(name);

  std::vector<unsigned char> result = ReadFileFromDisk(name, open_mode, add_nul);
  if (State().mode == DataFileModeWrite && !RecordLoad(name, result, false)) return result;
  ReportProgress();
  return result;
}

std::vector<unsigned char> LoadGzipFile(const std::string& name, const char* open_mode,
                                        bool add_nul) {
  // The open mode does not matter: zlib's gzip reader always reads the bytes untranslated.
  (void)open_mode;
  RegisterFileLoad(name);
  if (State().mode == DataFileModeRead) return LoadFromPack(name);

  uint64_t compressed_size = 0;
  UniqueFd fd = OpenRegularFile(name, compressed_size);
  if (!fd) throw std::runtime_error("Could not open file " + name);
  std::vector<unsigned char> compressed(static_cast<size_t>(compressed_size));
  const int64_t got = ReadFully(fd.get(), compressed.data(), compressed_size);
  if (got < 0) OX_EXITF("Failed to read gzip file {}: {}", name, std::strerror(errno));
  compressed.resize(static_cast<size_t>(got));
  fd.Close();
  if (compressed.empty()) {
    OX_EXITF("Something went wrong reading from {} we got return value {}", name, 0);
  }

  // The trailer's size field is only a hint for the first buffer: it holds the size modulo
  // 4 GiB and can be anything in a damaged file. The limit guards against a small file that
  // expands into gigabytes.
  const uint64_t limit = State().gzip_size_limit;
  uint64_t hint = 0;
  if (compressed.size() >= 4) {
    const unsigned char* t = compressed.data() + compressed.size() - 4;
    hint = uint64_t{t[0]} | uint64_t{t[1]} << 8 | uint64_t{t[2]} << 16 | uint64_t{t[3]} << 24;
  }
  hint = std::min<uint64_t>(hint, compressed.size() * uint64_t{1040} + 65536);
  InflateResult inflated =
      InflateAll(compressed.data(), compressed.size(), 15 + 16, limit, hint + 1, true);
  switch (inflated.status) {
    case InflateStatus::Ok: break;
    case InflateStatus::Corrupt:
      OX_EXITF("Corrupt gzip data in {}: {}", name, inflated.message);
    case InflateStatus::Truncated:
      OX_EXITF("Gzip file {} ends in the middle of its compressed data (truncated file?)", name);
    case InflateStatus::TooLarge:
      OX_EXITF("Gzip file {} decompresses to more than {} bytes, too large to load", name, limit);
    case InflateStatus::TrailingData:
      OX_EXITF("Gzip file {} has {} bytes of unexpected data after its compressed stream", name,
               inflated.trailing);
  }
  compressed = {};

  std::vector<unsigned char> result = std::move(inflated.bytes);
  LogVerbose("  ..read {} bytes from {}", result.size(), name);
  if (result.empty()) {
    OX_EXITF("Something went wrong reading from {} we got return value {}", name, 0);
  }
  if (add_nul) result.push_back(0);

  if (State().mode == DataFileModeWrite && !RecordLoad(name, result, true)) return result;
  ReportProgress();
  return result;
}

bool FileExists(const std::string& name) {
  switch (State().mode) {
    case DataFileModeLoose:
    case DataFileModeWrite:
      // Only what a load could read counts: a folder of that name is no file.
      // Errors other than "not found" throw.
      return std::filesystem::is_regular_file(std::filesystem::path(name));
    case DataFileModeRead:
      return HasEntry(name);
    default:
      throw std::runtime_error("Logic error: FileExists switch case unhandled");
  }
}
