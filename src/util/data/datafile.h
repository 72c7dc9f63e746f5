// The data-file service: every asset is read through it, from loose files on disk, from
// the packed data file "data.zdr" held in memory, or from disk while recording each file
// for a new pack. Also the pack's reader and writer and the soundtrack export.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

enum DataFileMode : int32_t { DataFileModeLoose = 0, DataFileModeRead = 1, DataFileModeWrite = 2 };

struct DataFileEntry {
  std::string name;
  std::vector<unsigned char> bytes;
  bool used = false;
};

// Reading assets (open mode "rb" or "rt"; add_nul appends a NUL after the content).
std::vector<unsigned char> LoadFile(const std::string& name, const char* open_mode = "rb",
                                    bool add_nul = false);
std::vector<unsigned char> LoadGzipFile(const std::string& name, const char* open_mode = "rb",
                                        bool add_nul = false);
bool FileExists(const std::string& name);
std::vector<unsigned char> ReadFileFromDisk(const std::string& name, const char* open_mode,
                                            bool add_nul);
void RegisterFileLoad(const std::string& name);
void AddDataFileEntry(DataFileEntry&& entry);

// Service state.
void SetDataFileMode(int32_t mode);
int32_t GetDataFileMode();
void SetDataFileInitFinished();
bool DataFileInitFinished();
size_t DataFileEntryCount();
size_t DataFileUsedEntryCount();
const std::vector<DataFileEntry>& DataFileEntries();

// Size limits, lowered by tests to reach them without gigabytes of data; a reset
// restores the defaults. Gzip loads refuse output beyond 512 MiB; the pack writer refuses
// a payload beyond 4 GiB - 1 bytes (the most its 32-bit size field holds, and the ceiling
// of this setting).
void SetGzipSizeLimit(uint64_t bytes);
void SetPackPayloadLimit(uint64_t bytes);

// Called after every load that counts as loading progress (the first load of each name
// while a pack is recorded); start-up sets it to redraw the loading screen. None by
// default, and a reset removes it.
using DataFileProgressHook = void (*)();
void SetDataFileProgressHook(DataFileProgressHook hook);

// Forgets every entry, name and flag (the state of a fresh process). For tests and tools.
void ResetDataFileService();

// The pack.
void ReadDataFile(const std::string& path);
// Reads and inflates the pack on another thread meanwhile; ReadDataFile of the same path
// takes the result, and reports what is wrong with the file as it would have itself.
void StartReadingDataFile(const std::string& path);
void WriteDataFile(const std::string& path);

// Writes every pack entry whose name contains "mp3" to the current folder.
void ExportMp3Files();
