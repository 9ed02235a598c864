#include "editors/reference_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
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
  if (ReadRegularFile(path, kMaxPictureBytes, bytes)) {
    QImage picture;
    if (picture.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "BMP") &&
        picture.size() == QSize(g.plotWidth, g.plotHeight)) {
      return picture.convertToFormat(QImage::Format_RGB32);
    }
  }
  // Missing or foreign pictures are not an error: the grid is ours to draw.
  return PaintGrid(g);
}

ReferencePicture::ReferencePicture(const GraphLayout& g) : layout_(g), kept_(PaintGrid(g)) {}

bool ReferencePicture::Rebuild(const std::string& dataFolder, std::span<const double> storedCurve,
                               std::string* error) {
  QImage picture = LoadGridPicture(layout_, dataFolder + kGridPictureFile);
  {
    QPainter painter(&picture);
    PaintResponseCurve(painter, layout_, storedCurve, kHzPerBin, kFirstCurveBin, {kStoredCurve});
  }
  kept_ = picture;

  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  const std::string target = dataFolder + kReferencePictureFile;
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
