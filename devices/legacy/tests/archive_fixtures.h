#pragma once
// Archives made at test time by the outside archivers from a small tree, and wrapped into
// tape images: GNU tar in ustar and v7 form, cpio in portable ASCII and old binary form, and
// byte-swapped copies made with dd.

#include <string>

namespace qr::legacy::testing {

enum class archive_fixture { tar_ustar, tar_v7, tar_swapped, cpio_odc, cpio_bin, cpio_bin_swapped };

class archive_maker {
 public:
  // Builds the tree under `folder`.
  explicit archive_maker(const std::string& folder);

  // The archive file and its tape image (records of the archiver's block size).
  std::string archive(archive_fixture kind);
  std::string tape(archive_fixture kind);
  // The archiver's own verbose listing of the unswapped archive.
  std::string listing(archive_fixture kind);
  // The content of a file of the tree ("tree/..." names).
  std::string content(const std::string& name) const;

 private:
  std::string folder_;
};

}  // namespace qr::legacy::testing
