#pragma once
// The steps of erasing a rewritable disc from the desktop program, apart from the dialog that
// shows them: open the drive, make sure a disc is in it and can be erased, start the erase on
// the disc library's worker, then follow it by polling the library's status. Nothing here
// blocks: the dialog's timers call poll() and repeat check() after its no-disc prompt.
// User-interface thread only.

#include <cstdint>
#include <string>

namespace qr::desktop::devices {

// What the flow and the device view need of the disc library (the service's, through the
// control interface, or a test's).
class disc_access {
 public:
  virtual ~disc_access() = default;
  virtual bool OpenDrive(int drive) = 0;
  virtual bool IsMediaLoaded() = 0;
  virtual bool IsDiscReWritable() = 0;
  virtual bool EraseDisc(bool quick) = 0;
  virtual void GetDiscInfo(int drive, int info[48]) = 0;
  virtual bool Eject() = 0;
  virtual int64_t GetDiscFreeSpace() = 0;
  virtual std::string status_text() = 0;
  virtual bool last_write_failed() = 0;
  // Makes sure the erase's end can be followed (the library made its event, or keeps its
  // status, when the erase started).
  virtual bool open_completion() = 0;
  // Whether the erase has ended.
  virtual bool completion_signalled() = 0;
  // Why the last step was refused, in the words of whoever refused it ("" when nobody said).
  virtual std::string refusal() const { return {}; }
};

// A box's `text`, followed by why, when something said why.
std::string with_refusal(const std::string& text, const std::string& refusal);

enum class erase_step {
  open_failed,    // the drive cannot be opened
  insert_disc,    // no disc: ask for one, then check() again
  not_erasable,   // the disc was ejected; text() says why; Retry means check() again
  erase_refused,  // the library would not start the erase
  no_status,      // the erase started but its completion event cannot be opened
  erasing,        // poll() until finished
};

// The text for a disc that cannot be erased, by the media-type entries of its information.
std::string not_erasable_text(const int info[48]);

class erase_flow {
 public:
  erase_flow(disc_access& disc, int drive) : disc_(disc), drive_(drive) {}

  // Opens the drive, then checks as check() does.
  erase_step start(bool quick);
  // Looks for a disc and starts the erase when it can be erased.
  erase_step check();
  const std::string& text() const { return text_; }
  std::string refusal() const { return disc_.refusal(); }

  struct progress {
    std::string status;     // the library's status now, or the final text
    bool finished = false;  // the disc was ejected and the dialog may close
    bool failed = false;    // the library reported the erase as failed
  };
  progress poll();

 private:
  disc_access& disc_;
  int drive_;
  bool quick_ = false;
  bool finished_ = false;
  bool failed_ = false;
  std::string text_;
};

}  // namespace qr::desktop::devices
