#pragma once
// CImportISOTrack: reads the ISO 9660 file system of a disc's last session (from the drive or
// from an image file) into the image builder, so that a new session lists the old files
// beside the new ones. Old file data is not copied: imported files keep their addresses in
// the earlier session.
//
// When the primary tree carries Rock Ridge entries, its names are those of the entries (each
// file's own name, whole, as the builder wrote it), so a later session keeps every earlier
// file under its own name; otherwise the Joliet names (when asked for) or the ISO names. The
// entries also keep every item as what it was: links, pipes, devices and sockets stay
// themselves, with their modes, owners and times, and zisofs files stay compressed (rock_ridge.h);
// a folder Rock Ridge moved to "rr_moved" because of its depth ("CL", "RE") goes back to its
// real place, and the folder that held the moved ones goes when nothing else is in it. Times
// are read with their own offsets from GMT. Folders listed only by their records, not by the
// path table, are folders too.
//
// Another builder may list a file in one of its trees only (a file hidden from the Joliet
// tree, or from the primary one). Once the tree read first is in, the other is walked too:
// its files are known among those imported by where their data lies (an empty file, which has
// none of its own, by its name, and only as many as its folder lists beyond the imported
// folder's), and each of its folders stands for the imported folder that holds the files it
// lists, or else for one of its own name in the folder its parent stands for; what it alone
// lists is added there, so the new session lists it in both its trees. An item the first tree
// named as left out is not taken from the other, nor is data that lies within an imported
// file's. A second name of one file in one folder that only one tree lists stays unknown.
//
// What the import cannot carry into the new session as it was (an item of an unknown kind,
// entries it does not keep, the other tree when it cannot be read whole) is named in Notes(),
// never made an empty file.
//
// Everything read is checked before it is used: block size, lengths of descriptors, path
// table records, directory records and names, and parent numbers. Each directory must have
// blocks of its own (no two share or overlap), and there cannot be more directories than the
// image has blocks, so one import reads each block at most once and adds no more files than
// the image's directory blocks can list. A disc that fails a check ends the import with
// import_malformed (a directory that fails it, with import_directory_failed); the builder
// keeps what was added up to then (it was reset when the descriptor was found).

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "disc/byte_buffer.h"
#include "disc/disc_codes.h"
#include "disc/host_file.h"
#include "disc/import_drive.h"
#include "disc/rock_ridge.h"

namespace qr::disc {

class CIsoImageBuilder;

class CImportISOTrack {
 public:
  using eImportError = disc::eImportError;

  virtual ~CImportISOTrack() = default;
  // Imports the session that starts at `session_start` on the drive's disc. Joliet names
  // when `use_joliet` (the session must then have a Joliet descriptor).
  virtual bool ImportFromDisc(ImportDrive* drive, uint32_t session_start,
                              CIsoImageBuilder* builder, bool use_joliet);
  // Imports the session of an image file (block 0 of the file is block 0 of the disc) that
  // starts at `session_start`: 0 for a single session, or the start of the last session of
  // an image that holds several.
  virtual bool ImportFromFile(const std::string& path, CIsoImageBuilder* builder,
                              bool use_joliet, uint32_t session_start = 0);
  eImportError LastError() const { return last_error_; }
  // What the last import could not keep as it was, one text each ("The item \A\B of the last
  // session ..."); the import still succeeded.
  const std::vector<std::string>& Notes() const { return notes_; }
  // Whether note `i` names an item the new session leaves out (the others name items it keeps
  // with less than they had).
  bool NoteLeavesOut(size_t i) const { return i < leaves_out_.size() && leaves_out_[i]; }
  // Why the last import failed, naming what it could not take ("The file \A\B.TXT of the
  // last session ...", "The folder ...", "The path table ..."); empty after a success.
  const std::string& FailureText() const { return failure_text_; }

 private:
  struct import_failure {
    eImportError code;
  };
  // Ends the import with `code`, `text` saying what was refused and why.
  [[noreturn]] void fail(eImportError code, const std::string& text);
  struct directory_record {
    uint32_t number = 0;
    std::string name;
    std::string full_path;
    uint32_t extent = 0;
    directory_record* parent = nullptr;
    bool imported = false;
  };
  // A file recorded in several extents, joined while its parts lie end to end.
  struct pending_file {
    std::string name;
    std::string iso_name;
    uint32_t extent = 0;
    uint64_t size = 0;
    int64_t time = 0;
    bool hidden = false;
    bool joinable = true;
    std::unique_ptr<rr::kept_entries> kept;
  };
  // A file only the other tree lists, in its folder `folder` (of that tree).
  struct missing_file {
    uint32_t folder = 0;
    pending_file file;
  };
  // A "CL" record: the folder moved to `extent` belongs in folder `parent` under `name`.
  struct child_link {
    uint32_t parent = 0;
    std::string name;
  };

  // Resets the state for an import; false (bad arguments) without a builder.
  bool begin(ImportDrive* drive, CIsoImageBuilder* builder, bool use_joliet,
             uint32_t session_start);
  bool run();
  // Forgets the folders of the tree last walked.
  void clear_walk();
  void ReadBlock();
  void ReadVolumeDescriptor();
  // Takes the place of the path table of the tree whose descriptor is `descriptor`.
  void take_tree(const uint8_t* descriptor);
  // Adds what only the tree not read first lists (its Joliet tree, or its primary one).
  void merge_other_tree();
  // While the other tree is walked: finds the file among those imported, or notes it missing.
  void merge_file(const directory_record& dir, pending_file& file);
  // Adds the files the other tree alone lists, once it was walked whole.
  void add_merged_files();
  // Notes an imported file, by its data's place (an empty file by its path), for the walk of
  // the other tree.
  void note_imported(const std::string& path, const pending_file& file);
  // Names the item at `path` as left out (`text`); the walk of the other tree does not take
  // it either.
  void leave_out(const std::string& path, const std::string& text);
  // How a path is known across the trees: in one case, without an ISO name's closing dot.
  static std::string listing_key(const std::string& path);
  void read_head_blocks();
  void ReadPathTable();
  void ImportDirectories();
  // Whether a folder's real parent is imported; otherwise it is set to wait for it (or, when
  // Rock Ridge moved it, for the record that names its real place).
  bool ready(directory_record& dir);
  bool ImportDirectory(directory_record& record);
  // A folder record whose folder the path table does not list: a folder all the same.
  void add_record_folder(const directory_record& parent, uint32_t extent, const std::string& name);
  void take_child_link(const directory_record& parent, uint32_t extent, const std::string& name);
  // Removes the folders that held only moved folders ("rr_moved"), now empty.
  void remove_relocation_folders();
  void note(const std::string& text, bool leaves_out = false) {
    notes_.push_back(text);
    leaves_out_.push_back(leaves_out);
  }
  void drop_udf_recognition(byte_buffer& head);
  void note_unknown_entries(const std::string& path, const std::string& signatures);
  // Gives a folder its name (the Rock Ridge one its parent's records gave, when there was
  // one) and its path, within the bounds of paths.
  void place_folder(directory_record& dir);
  // Rock Ridge: whether the tree of a descriptor carries the entries, where a record's
  // System Use bytes start, and the name a record's entries give.
  bool tree_has_rock_ridge(const uint8_t* descriptor);
  static size_t system_use_offset(const uint8_t* record);
  // All of a record's entries, its continuation areas included; false when they cannot be
  // read whole.
  bool read_record_entries(const uint8_t* record, rr::entry_reading& reading);
  // The name a record's entries give, in the form of a key step.
  static bool rock_ridge_name(const rr::entry_reading& reading, std::string& name);
  // Reads one block beside the one being walked.
  bool read_block_at(uint32_t address, std::vector<uint8_t>& into);
  // Notes the blocks [extent, extent + blocks) as a directory's; false when another
  // directory already holds any of them.
  bool claim_directory_blocks(uint32_t extent, uint64_t blocks);
  // The blocks an image can hold: the image file's length, or the end of the volume on a disc.
  uint64_t image_blocks() const;
  bool add_file(const directory_record& dir, pending_file& file);
  // Notes why `what` ("The file \A\B") cannot be imported; false.
  bool refuse(const std::string& what, const std::string& reason);
  bool refuse_folder(const directory_record& dir, const std::string& reason) {
    return refuse("The folder " + (dir.number == 1 ? std::string("\\") : dir.full_path), reason);
  }
  std::string decode_name(const uint8_t* bytes, size_t length) const;
  std::string decode_text(const uint8_t* bytes, size_t length) const;

  std::string image_path_;
  bool file_mode_ = false;
  bool use_joliet_ = false;
  uint32_t path_table_size_ = 0;
  uint32_t path_table_m_ = 0;
  uint32_t volume_size_ = 0;
  uint32_t current_ = 0;
  uint32_t session_start_ = 0;
  uint64_t last_extent_end_ = 0;
  ImportDrive* drive_ = nullptr;
  byte_buffer block_;
  CIsoImageBuilder* builder_ = nullptr;
  std::map<uint32_t, directory_record> directories_;
  std::map<uint64_t, uint64_t> directory_blocks_;  // first block -> end of each directory read
  uint64_t path_bytes_ = 0;  // of every folder's path, so far
  bool rock_ridge_ = false;  // names from the primary tree's Rock Ridge entries
  uint8_t rock_ridge_skip_ = 0;
  std::map<uint32_t, std::string> folder_names_;  // extent -> Rock Ridge name of the folder
  std::map<uint32_t, uint32_t> number_of_extent_;      // extent -> the folder's number
  uint32_t next_number_ = 0;                           // for folders only records list
  std::deque<uint32_t> work_;                          // folders to import, in order
  std::map<uint32_t, std::vector<uint32_t>> waiting_;  // number -> folders waiting for it
  std::set<uint32_t> relocated_extents_;               // folders listed by an "RE" record
  std::map<uint32_t, child_link> child_links_;         // extent -> where a "CL" record puts it
  std::set<uint32_t> relocation_folders_;              // numbers of folders that held "RE" records
  std::map<std::string, std::pair<uint64_t, std::string>> unknown_entries_;  // count, first
  std::vector<std::string> notes_;
  std::vector<bool> leaves_out_;
  // The tree not read first, and what its walk needs of the first.
  std::vector<uint8_t> other_descriptor_;
  bool merging_ = false;  // the other tree is being walked
  std::multimap<uint32_t, std::pair<uint64_t, std::string>> imported_extents_;  // size, path
  std::map<uint32_t, uint64_t> imported_ends_;             // extent -> end of its data
  std::set<std::string> imported_empty_;                   // listing_key of empty files
  std::map<std::string, uint64_t> empty_files_in_;         // listing_key of a folder -> count
  std::map<uint32_t, uint64_t> other_empty_files_in_;      // other folder -> its empty files
  std::set<std::string> left_out_;                         // listing_key of items left out
  std::map<uint32_t, std::string> folder_matches_;         // other folder -> imported folder
  std::map<uint32_t, int64_t> folder_times_;               // other folder -> its time
  std::vector<missing_file> merged_missing_;
  std::vector<uint8_t> continuation_;             // the block of continuation areas last read
  uint32_t continuation_address_ = UINT32_MAX;
  host_file file_;
  eImportError last_error_ = import_running;
  std::string failure_text_;
};

}  // namespace qr::disc
