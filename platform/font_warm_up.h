#pragma once
// Reads the font configuration on a thread of its own, so that the first
// window's text does not wait for it to be read.
//
// Qt's font database releases the font configuration when the application
// object ends; a read still running then would build a second configuration
// nobody releases. So the read is started only by a start that goes on, and
// Finish() is called before the application object ends.

#include <thread>

class FontConfigWarmUp {
 public:
  FontConfigWarmUp();  // starts the read
  ~FontConfigWarmUp();  // waits for it, if Finish() has not
  FontConfigWarmUp(const FontConfigWarmUp&) = delete;
  FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

  // Waits until the configuration is read; later calls return at once.
  void Finish();

 private:
  std::thread reader_;
};
