#pragma once
// The level slider with its dB scale on the left and the three preset
// markers on the right. One mapping between a level and a vertical position,
// taken from the slider's real handle track, places the scale, places the
// markers and turns a dragged marker back into a level.

#include <QSlider>
#include <QToolButton>
#include <array>
#include <functional>

class QLabel;

class LevelSlider final : public QSlider {
  Q_OBJECT
 public:
  explicit LevelSlider(QWidget* parent = nullptr);
  // The handle's vertical centre at a value, in this slider's coordinates.
  int HandleCentreY(int value) const;
  // One call per wheel notch: +1 up, -1 down.
  std::function<void(int direction)> onWheelNotch;

 protected:
  void wheelEvent(QWheelEvent* event) override;
  // The window's key table moves the level; the slider's own keys would step twice.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int wheelRemainder_ = 0;
};

// A preset marker (SpeedButtonP1 .. SpeedButtonP3); its Tag is the preset index.
class PresetMarker final : public QToolButton {
  Q_OBJECT
 public:
  PresetMarker(int tag, QWidget* parent);
  int Tag() const { return tag_; }
  static constexpr int kWidth = 30;
  static constexpr int kHeight = 16;

 private:
  int tag_;
};

class LevelScale final : public QWidget {
  Q_OBJECT
 public:
  explicit LevelScale(QWidget* parent = nullptr);

  LevelSlider* Slider = nullptr;
  std::array<QLabel*, 8> Labels{};            // Label_1 .. Label_8: "0" .. "-60", "-inf"
  std::array<PresetMarker*, 3> Markers{};     // SpeedButtonP1 .. SpeedButtonP3

  // Where a marker standing for the level has its top (in this widget), and
  // the level a marker top stands for (rounded, not limited to the slider).
  int MarkerTopForLevel(int level) const;
  int LevelForMarkerTop(int top) const;
  // Runs after every resize, once the slider has its geometry.
  std::function<void()> onGeometryChanged;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The handle centre at a level, in this widget, by the line through the ends of the track.
  double CentreYForLevel(double level) const;
};
