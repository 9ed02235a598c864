/*
 * Builds the pictures a response graph is drawn on. LoadGridPicture takes a user bitmap as the
 * grid or paints one, and PaintGraphCurve draws only a graph's own bins of a curve.
 * ReferencePicture keeps the grid with the stored curve as a background; Rebuild refreshes it and
 * writes it as a BMP, and WithWorkingCurve draws each redraw's curve on a copy of it.
 */
#include "editors/reference_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "editors/graph_painters.h"
#include "engine/atomic_file.h"

namespace {

// A plot-sized bitmap is well below this; anything larger is not the grid.
constexpr size_t kMaxPictureBytes = 4u << 20;

}  // namespace

QImage LoadGridPicture(const GraphLayout& g, const std::string& path) {
  std::vector<uint8_t> bytes;
  // A file over the size cap is not read, so it falls through to the painted grid.
  if (ReadRegularFile(path, kMaxPictureBytes, bytes)) {
    QImage picture;
    if (picture.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "BMP") &&
        picture.size() == QSize(g.plotWidth, g.plotHeight)) {
      // An exact-size file is converted to RGB32 whatever depth it was stored in.
      return picture.convertToFormat(QImage::Format_RGB32);
    }
  }
  // Missing or foreign pictures are not an error: the grid is ours to draw.
  return PaintGrid(g);
}

void PaintGraphCurve(QPainter& painter, const GraphPictures& pictures, std::span<const double> magnitudes,
                     const QColor& colour, int switchBin) {
  // The curve is cut at endBin; a negative endBin draws nothing. The loudspeaker's INT_MAX keeps
  // the whole curve, while the subwoofer's 1506 stops at bin 1505.
  const size_t end = std::min(magnitudes.size(), static_cast<size_t>(std::max(pictures.endBin, 0)));
  PaintResponseCurve(painter, pictures.layout, magnitudes.first(end), pictures.hzPerBin, pictures.firstBin,
                     {colour, switchBin, pictures.switchedColour});
}

ReferencePicture::ReferencePicture(const GraphPictures& pictures)
    : pictures_(pictures), kept_(PaintGrid(pictures.layout)) {}

bool ReferencePicture::Rebuild(const std::string& dataFolder, std::span<const double> storedCurve,
                               std::string* error, int switchBin) {
  QImage picture = LoadGridPicture(pictures_.layout, dataFolder + pictures_.gridFile);
  {
    QPainter painter(&picture);
    PaintGraphCurve(painter, pictures_, storedCurve, kStoredCurve, switchBin);
  }
  // The picture is kept before encoding, so a failed encode or write still leaves the new
  // background.
  kept_ = picture;

  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  const std::string target = dataFolder + pictures_.referenceFile;
  if (!kept_.save(&buffer, "BMP")) {
    if (error) *error = target + ": the picture could not be encoded";
    return false;
  }
  std::string reason;
  const auto* data = reinterpret_cast<const uint8_t*>(encoded.constData());
  if (!WriteFileAtomically(target, std::span<const uint8_t>(data, static_cast<size_t>(encoded.size())), &reason)) {
    if (error) *error = target + ": " + reason;
    return false;
  }
  return true;
}

QImage ReferencePicture::WithWorkingCurve(std::span<const double> workingCurve, int switchBin) const {
  QImage picture = Background();
  QPainter painter(&picture);
  PaintGraphCurve(painter, pictures_, workingCurve, kWorkingCurve, switchBin);
  return picture;
}
