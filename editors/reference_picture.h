#pragma once
// The loudspeaker graph's reference picture: the grid from the user's
// "Images/filterlog.bmp" (the painter's grid when that file is absent,
// unreadable or not the plot's size), with the stored settings' curve drawn
// on it in blue. It is rebuilt while the editor loads its settings (opening,
// Apply), kept in memory as the background of every later redraw, and copied
// to "Images/filterlog_t.bmp" for the user.

#include <QImage>
#include <span>
#include <string>

#include "editors/response_graph.h"

inline constexpr char kGridPictureFile[] = "Images/filterlog.bmp";
inline constexpr char kReferencePictureFile[] = "Images/filterlog_t.bmp";

// The grid a reference is drawn on: the picture at path when it is a
// readable bitmap of exactly the plot's size, else the painter's grid.
QImage LoadGridPicture(const GraphLayout& g, const std::string& path);

class ReferencePicture {
 public:
  explicit ReferencePicture(const GraphLayout& g = kLoudspeakerGraph);

  // Loads the grid from dataFolder (ending in '/') + kGridPictureFile, draws
  // the stored curve (linear magnitudes, entry j is bin j) on it in blue,
  // keeps the result and writes it to dataFolder + kReferencePictureFile
  // atomically. The picture is kept whatever the write does: false, with the
  // reason and path in error, when it failed (the old file is left whole).
  bool Rebuild(const std::string& dataFolder, std::span<const double> storedCurve, std::string* error = nullptr);

  // A copy of the kept picture for the working copy's curve to be drawn on;
  // the painter's grid until the first Rebuild.
  QImage Background() const { return kept_.copy(); }

 private:
  GraphLayout layout_;
  QImage kept_;
};
