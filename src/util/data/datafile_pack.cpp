// The packed data file "data.zdr": an 18-byte header text, version 2.0, the 32-bit size of
// the payload, then the payload as one zlib stream running to the end of the file. The
// payload is the entries back to back, each "ZDRDFC", name length, data length (32-bit,
// little-endian), name bytes, data bytes.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <optional>

#include <zlib.h>

#include "util/data/datafile.h"
#include "util/data/datafile_internal.h"
#include "util/log.h"

using namespace datafile_detail;

namespace {

// sizeof minus one leaves out the string's terminating NUL.
constexpr char kHeader[] = "Zendrift Data File";
constexpr size_t kHeaderSize = sizeof(kHeader) - 1;
constexpr unsigned char kMajorVersion = 2;
constexpr unsigned char kMinorVersion = 0;
// The file header holds the header text, one major byte, one minor byte and the 4-byte payload
// size, which makes 24 bytes. A chunk header is 6 + 4 + 4 = 14 bytes.
constexpr size_t kFileHeaderSize = kHeaderSize + 2 + 4;
constexpr char kChunkMagic[] = "ZDRDFC";
constexpr size_t kChunkMagicSize = sizeof(kChunkMagic) - 1;
constexpr size_t kChunkHeaderSize = kChunkMagicSize + 4 + 4;
constexpr double kMiB = 1048576.0;

// Assembling the bytes explicitly reads little-endian whatever the host's byte order.
uint32_t GetLE32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutLE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Splits the payload into entries. Every length is checked against what is left, so a
// damaged chunk can never make the copy reach outside the payload.
std::vector<DataFileEntry> ParsePayload(const std::string& path,
                                        const std::vector<unsigned char>& payload,
                                        uint64_t& data_total) {
  std::vector<DataFileEntry> entries;
  const uint64_t size = payload.size();
  uint64_t offset = 0;
  data_total = 0;
  // Each pass advances at least 14 bytes, so the loop ends, and it ends exactly at the payload's
  // end or at an error.
  while (offset < size) {
    const unsigned char* chunk = payload.data() + offset;
    const uint64_t left = size - offset;
    // For example, 10 bytes left after the last whole chunk are reported as a cut-off chunk rather
    // than parsed.
    if (left < kChunkHeaderSize) {
      OX_EXITF("Chunk {} of datafile {} is cut off: {} bytes left at payload offset {}, a chunk "
               "header needs {}",
               entries.size(), path, left, offset, kChunkHeaderSize);
    }
    if (std::memcmp(chunk, kChunkMagic, kChunkMagicSize) != 0) {
      OX_EXITF("Unrecognized chunk header: {}\nRead {} chunks, {} MB before this",
               EscapeBytes(chunk, kChunkMagicSize), entries.size(),
               static_cast<float>(static_cast<double>(data_total) / kMiB));
    }
    const uint64_t name_length = GetLE32(chunk + kChunkMagicSize);
    const uint64_t data_length = GetLE32(chunk + kChunkMagicSize + 4);
    const uint64_t body_left = left - kChunkHeaderSize;
    // Checking the name first and then comparing the data with what is left after it needs no sum.
    // With 20 bytes after the header, name 5 and data 16 fail because 16 > 15.
    if (name_length > body_left || data_length > body_left - name_length) {
      OX_EXITF("Chunk {} of datafile {} reaches past the end of the payload: name length {}, "
               "data length {}, but only {} bytes follow its header",
               entries.size(), path, name_length, data_length, body_left);
    }
    const unsigned char* name = chunk + kChunkHeaderSize;
    const unsigned char* data = name + name_length;
    DataFileEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(name), static_cast<size_t>(name_length));
    entry.bytes.assign(data, data + data_length);
    entries.push_back(std::move(entry));
    data_total += data_length;
    // The next chunk starts directly after this chunk's data, with no padding.
    offset += kChunkHeaderSize + name_length + data_length;
  }
  return entries;
}

}  // namespace

namespace {

// The pack as read from disk, with its payload already inflated when the header allowed it.
struct PackFile {
  bool opened = false;
  uint64_t file_size = 0;
  std::vector<unsigned char> bytes;  // as much of the file as could be read
  bool inflated = false;
  InflateResult payload;
};

// Deflate cannot expand by more than about 1032:1, so a size field beyond that is a lie
// and must not decide how much memory is taken up front.
InflateResult InflatePayload(const unsigned char* stream, uint64_t stream_size,
                             uint64_t payload_size) {
  // The announced size is the output cap, and the hint plus one lets a correct size fill the first
  // buffer without growing. A 100-byte stream claiming 4 GiB starts with a buffer of only 169536
  // bytes.
  const uint64_t hint = std::min(payload_size + 1, stream_size * 1040 + 65536);
  // A window of 15 expects a zlib wrapper; with no gzip members, any byte after the stream is
  // TrailingData.
  return InflateAll(stream, stream_size, 15, payload_size, hint, false);
}

// Touches nothing of the data-file service, so it may run on any thread. Whatever is wrong
// with the file is left for ReadDataFile to report.
PackFile ReadPackFile(const std::string& path, bool inflate) {
  PackFile file;
  UniqueFd fd = OpenRegularFile(path, file.file_size);
  if (!fd) return file;
  file.opened = true;
  file.bytes.resize(static_cast<size_t>(file.file_size));
  const int64_t got = ReadFully(fd.get(), file.bytes.data(), file.file_size);
  // On a read error the bytes are empty; a short read keeps what arrived, and ReadDataFile's size
  // check then rejects it.
  file.bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  const std::vector<unsigned char>& b = file.bytes;
  // The payload is inflated ahead only when the whole file arrived with a matching header and
  // version. Otherwise ReadDataFile finds the fault itself with the same checks.
  if (inflate && file.file_size > kFileHeaderSize && b.size() == file.file_size &&
      std::memcmp(b.data(), kHeader, kHeaderSize) == 0 && b[kHeaderSize] == kMajorVersion &&
      b[kHeaderSize + 1] == kMinorVersion) {
    file.payload = InflatePayload(b.data() + kFileHeaderSize, file.file_size - kFileHeaderSize,
                                  GetLE32(b.data() + kHeaderSize + 2));
    file.inflated = true;
  }
  return file;
}

struct PackPrefetch {
  std::string path;
  std::future<PackFile> file;
};

PackPrefetch& Prefetch() {
  static PackPrefetch prefetch;
  return prefetch;
}

}  // namespace

void StartReadingDataFile(const std::string& path) {
  PackPrefetch& prefetch = Prefetch();
  // An earlier prefetch is awaited first, and its result is dropped when the future is replaced.
  if (prefetch.file.valid()) prefetch.file.wait();
  prefetch.path = path;
  // The lambda captures path by value, so the thread owns its copy of the path.
  prefetch.file = std::async(std::launch::async, [path] { return ReadPackFile(path, true); });
}

void ReadDataFile(const std::string& path) {
  DataFileService& s = State();
  // A read started ahead is taken (or, when not needed, waited for and dropped).
  std::optional<PackFile> prefetched;
  // get() empties the future, so a prefetch is used by one ReadDataFile at most, and a later call
  // reads from disk again.
  if (PackPrefetch& prefetch = Prefetch(); prefetch.file.valid()) {
    prefetched = prefetch.file.get();
    if (prefetch.path != path) prefetched.reset();
  }
  // The prefetched result is collected before this early return, so no reading thread is left
  // running.
  if (s.pack_read) return;
  // In loose and write modes, the pack is only marked as read, and nothing is opened.
  if (s.mode != DataFileModeRead) {
    s.pack_read = true;
    return;
  }
  LogVerbose("Reading datafile {}...", path);

  // Without a prefetch, the file is read without inflating, since inflation waits until the header
  // checks below have passed.
  PackFile file = prefetched ? std::move(*prefetched) : ReadPackFile(path, false);
  prefetched.reset();
  if (!file.opened) OX_EXITF("Failed to open data file {} for reading.", path);
  const uint64_t file_size = file.file_size;
  if (file_size == 0) OX_EXITF("Negative or zero file length: {}", file_size);

  const std::vector<unsigned char>& bytes = file.bytes;
  const size_t read = bytes.size();
  // The checks run in file order, so the message names the first part that is missing.
  if (read < kHeaderSize) OX_EXIT("Failed to read header!");
  if (std::memcmp(bytes.data(), kHeader, kHeaderSize) != 0) {
    OX_EXITF("Unrecognized datafile header: {}", EscapeBytes(bytes.data(), kHeaderSize));
  }
  if (read < kHeaderSize + 1) OX_EXIT("Failed to read major version!");
  if (read < kHeaderSize + 2) OX_EXIT("Failed to read minor version!");
  const unsigned char major = bytes[kHeaderSize];
  const unsigned char minor = bytes[kHeaderSize + 1];
  if (major != kMajorVersion || minor != kMinorVersion) {
    OX_EXITF("Expected datafile format {}.{}, got {}.{}", unsigned{kMajorVersion},
             unsigned{kMinorVersion}, unsigned{major}, unsigned{minor});
  }
  if (read < kFileHeaderSize) OX_EXITF("Failed to read the payload size of datafile {}", path);
  const uint64_t payload_size = GetLE32(bytes.data() + kHeaderSize + 2);

  // At this point read is at least 24 and never more than file_size, so this subtraction cannot
  // wrap.
  const uint64_t stream_size = file_size - kFileHeaderSize;
  if (stream_size == 0) OX_EXITF("Failed to read {} bytes from {}", stream_size, path);
  // A file that changed size between the stat and the read fails here.
  if (read - kFileHeaderSize != stream_size) {
    OX_EXITF("Failed to read {} bytes from {}", stream_size, path);
  }

  LogVerbose("Starting decoding process");
  LogVerbose("Uncompressed_buffer_size is {} from {}", payload_size, stream_size);
  InflateResult inflated =
      file.inflated ? std::move(file.payload)
                    : InflatePayload(bytes.data() + kFileHeaderSize, stream_size, payload_size);
  // The compressed bytes are freed before parsing, so they never share memory with the entry
  // copies.
  file.bytes = {};
  switch (inflated.status) {
    case InflateStatus::Ok: break;
    case InflateStatus::Corrupt:
      OX_EXITF("Corrupt compressed data in datafile {}: {}", path, inflated.message);
    case InflateStatus::Truncated:
      OX_EXITF("Compressed data of datafile {} ends before its stream does (truncated file?)",
               path);
    case InflateStatus::TooLarge:
      OX_EXITF("Datafile {} decompresses to more than the {} bytes its header announces", path,
               payload_size);
    case InflateStatus::TrailingData:
      OX_EXITF("Datafile {} has {} bytes of unexpected data after its compressed stream", path,
               inflated.trailing);
  }
  // An Ok status only means the stream ended cleanly, so a payload shorter than announced is
  // caught here.
  if (inflated.bytes.size() != payload_size) {
    OX_EXITF("destLen {} is not equal to {}, which is surprising", inflated.bytes.size(),
             payload_size);
  }
  LogVerbose("Decoding done");

  uint64_t data_total = 0;
  std::vector<DataFileEntry> entries = ParsePayload(path, inflated.bytes, data_total);
  inflated.bytes = {};
  const size_t chunk_count = entries.size();
  // The entries are appended after any already held, so a name found twice makes later loads of it
  // fail.
  for (DataFileEntry& entry : entries) AddDataFileEntry(std::move(entry));

  LogVerbose("Done reading datafile {}: {} chunks, {:.2f} MB", path, chunk_count,
             static_cast<double>(data_total) / kMiB);
  // Every held entry is logged, including entries that were there before this read.
  for (const DataFileEntry& entry : s.entries) {
    LogVerbose("..file: {}, {} bytes", entry.name, entry.bytes.size());
  }
  s.pack_read = true;
}

void WriteDataFile(const std::string& path) {
  DataFileService& s = State();
  if (s.mode != DataFileModeWrite) return;
  Log("Writing datafile {}", path);

  uint64_t payload_size = 0;
  for (const DataFileEntry& entry : s.entries) {
    // The size is summed in 64 bits so the limit is checked before allocating. Under the
    // 0xFFFFFFFF ceiling, every size written below fits its 32-bit field.
    payload_size += kChunkHeaderSize + entry.name.size() + entry.bytes.size();
  }
  if (payload_size > s.pack_payload_limit) {
    OX_EXITF("Cannot write datafile {}: its payload of {} bytes is larger than the {} bytes a "
             "pack can hold",
             path, payload_size, s.pack_payload_limit);
  }

  std::vector<unsigned char> payload(static_cast<size_t>(payload_size));
  unsigned char* out = payload.data();
  for (const DataFileEntry& entry : s.entries) {
    Log("..file: {}, {} bytes", entry.name, entry.bytes.size());
    // An empty name stops the write here, after the payload has already been allocated.
    if (entry.name.empty()) OX_EXIT("Data filename is empty!");
    std::memcpy(out, kChunkMagic, kChunkMagicSize);
    PutLE32(out + kChunkMagicSize, static_cast<uint32_t>(entry.name.size()));
    PutLE32(out + kChunkMagicSize + 4, static_cast<uint32_t>(entry.bytes.size()));
    out += kChunkHeaderSize;
    std::memcpy(out, entry.name.data(), entry.name.size());
    out += entry.name.size();
    if (!entry.bytes.empty()) std::memcpy(out, entry.bytes.data(), entry.bytes.size());
    out += entry.bytes.size();
  }

  Log("Compressing zlib...");
  // compressBound is the worst case for data that does not shrink; any smaller buffer can
  // make zlib give up on an incompressible payload.
  uLongf compressed_size = compressBound(static_cast<uLong>(payload_size));
  std::vector<unsigned char> compressed(compressed_size);
  const int zret = compress2(compressed.data(), &compressed_size, payload.data(),
                             static_cast<uLong>(payload_size), Z_DEFAULT_COMPRESSION);
  if (zret != Z_OK) OX_EXITF("Failed to compress datafile {}: zlib error {}", path, zret);
  payload = {};
  Log("---> zlib compressed: {} bytes", compressed_size);

  unsigned char file_header[kFileHeaderSize];
  std::memcpy(file_header, kHeader, kHeaderSize);
  file_header[kHeaderSize] = kMajorVersion;
  file_header[kHeaderSize + 1] = kMinorVersion;
  PutLE32(file_header + kHeaderSize + 2, static_cast<uint32_t>(payload_size));

  // The pack is built beside the target and renamed over it at the end, so a failure on
  // the way leaves the previous pack (or none) rather than a damaged one.
  ReplacingFileWriter writer;
  // The system's reason is logged before exiting with the step's own message.
  auto fail = [&](const char* message) {
    Log("[DATA] {}: {}", path, writer.error());
    OX_EXIT(message);
  };
  if (!writer.Open(path)) {
    Log("[DATA] {}: {}", path, writer.error());
    OX_EXITF("Failed to open data file {} for writing", path);
  }
  // The header is written in four pieces so that each failure names its own field.
  if (!writer.Write(file_header, kHeaderSize)) fail("Failed to write header!");
  if (!writer.Write(file_header + kHeaderSize, 1)) fail("Failed to write major version!");
  if (!writer.Write(file_header + kHeaderSize + 1, 1)) fail("Failed to write minor version!");
  if (!writer.Write(file_header + kHeaderSize + 2, 4)) {
    fail("Failed to write total chunk data size!");
  }
  if (!writer.Write(compressed.data(), compressed_size)) fail("Failed to write file contents!");
  if (!writer.Commit()) {
    OX_EXITF("Failed to finish writing data file {}: {}", path, writer.error());
  }

  const int64_t saved = static_cast<int64_t>(payload_size) - static_cast<int64_t>(compressed_size);
  // saved is negative when compression grows the data, which makes the rate negative; an empty
  // payload reports 0 instead of dividing by zero.
  const float rate = payload_size == 0 ? 0.0f
                                       : static_cast<float>(static_cast<double>(saved) * 100.0 /
                                                            static_cast<double>(payload_size));
  Log("Done writing datafile '{}' of {:.2f} MB!", path,
      static_cast<double>(compressed_size) / kMiB);
  Log(" ..original file size:  {:9} bytes", payload_size);
  Log(" ..compressed file size:{:9} bytes", compressed_size);
  Log(" ..lost in compression: {:9} bytes", saved);
  Log(" ..compression rate:    {:9}%", rate);
}
