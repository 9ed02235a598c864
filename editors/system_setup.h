#pragma once
// TFormQELSystemSetup: the System Setup editor. Its lists are rebuilt from the
// engine on every show, every change goes to the engine at once, and the
// deeper editing happens on the pages the editor router opens. The window is
// made hidden at start and never destroyed before the end: closing it returns
// to the main window.

#include <QPoint>
#include <QString>
#include <cstdint>
#include <vector>

#include "shell/system_setup_window.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class TFormQELMain;

class TFormQELSystemSetup : public SystemSetupWindow {
  Q_OBJECT
 public:
  // The node kinds a loudspeaker row holds; 0 for the heading row.
  static constexpr int32_t kSubwooferRow = 0x10000;
  static constexpr int32_t kTwoWayRow = 0x20000;
  static constexpr int32_t kThreeWayRow = 0x40000;

  explicit TFormQELSystemSetup(TFormQELMain& main, QWidget* parent = nullptr);
  ~TFormQELSystemSetup() override;

  // --- controls ------------------------------------------------------------------
  QGroupBox* GroupBoxCables = nullptr;
  QTreeWidget* ListViewCable = nullptr;
  QPushButton* ButtonAddCable = nullptr;
  QPushButton* ButtonEditCable = nullptr;
  QPushButton* ButtonDeleteCable = nullptr;
  QGroupBox* GroupBoxGroups = nullptr;
  QTreeWidget* ListViewGroup = nullptr;
  QPushButton* ButtonAddGroup = nullptr;
  QPushButton* ButtonCopyGroup = nullptr;
  QPushButton* ButtonEditGroup = nullptr;
  QPushButton* ButtonDeleteGroup = nullptr;
  QGroupBox* GroupBoxLoudspeakers = nullptr;
  QTreeWidget* ListViewLS = nullptr;
  QPushButton* ButtonEditAcoustic = nullptr;
  QPushButton* ButtonEditInput = nullptr;
  QPushButton* ButtonDisplay = nullptr;
  QPushButton* ButtonRemove = nullptr;
  QGroupBox* GroupBoxDelay = nullptr;
  QSpinBox* SpinEditDelay = nullptr;
  QLabel* LabelDelayUnit = nullptr;
  QLabel* LabelDelayLimit = nullptr;  // "Maximum VDC %dms" while less than the value typed was kept
  QGroupBox* GroupBoxBypass = nullptr;
  QPushButton* BypassEq = nullptr;
  QSlider* TrackBarOffset = nullptr;
  QLabel* LabelOffset = nullptr;
  QLabel* LabelOffsetMin = nullptr;
  QLabel* LabelOffsetMax = nullptr;
  QPushButton* ButtonBack = nullptr;
  QMenu* PopupMenuCable = nullptr;
  QMenu* PopupMenuGroup = nullptr;
  QMenu* PopupMenuLS = nullptr;
  // The menu items whose enabled state follows the selection.
  QAction* MenuEditCable = nullptr;
  QAction* MenuDeleteCable = nullptr;
  QAction* MenuEditGroup = nullptr;
  QAction* MenuCopyGroup = nullptr;
  QAction* MenuDeleteGroup = nullptr;

  // --- fields --------------------------------------------------------------------
  bool GroupDragging = false;  // a group row is dragged over the group list
  QPoint LastMousePos;         // the last press in ListViewLS (viewport coordinates)
  bool Showing = false;        // change handlers do nothing while the show fills the lists
  // The node kind of every ListViewLS row, by row index.
  std::vector<int32_t> RowNodeKinds;
  int32_t SelectedGroupIndex = 0;
  int ReselectRow = 0;
  QString RememberedRowText;
  // Copy Group made a group the groups page has not finished yet.
  uint8_t NewGroupPending = 0;
  // The selected ListViewLS row, to select again after a press outside the rows.
  int LSTag = 0;

  // --- what other windows read ------------------------------------------------------
  int SelectedCableRow() const override;
  QString SelectedNodeRowText() const override;
  int SelectedNodeRowKind() const override;
  // Rebuilds the loudspeaker list after nodes came or went.
  void RefreshLoudspeakerList();
  // The node one of the editor's windows edits vanished while the editor was
  // hidden: that window closes without its changes and the editor comes back.
  static void EditedNodeLost(TFormQELMain& main);

  // --- handlers ------------------------------------------------------------------------
  void FormShow();
  void AddCable();
  void EditCable();
  void DeleteCable();
  void AddGroup();
  void EditGroup();
  void CopyGroup();
  // byGroupsPage: the groups page drops the copy whose editing was cancelled
  // (only while NewGroupPending); otherwise the user's Delete, which asks.
  void RemoveGroup(bool byGroupsPage = false);
  // What the groups page asks of the editor it was opened from.
  // It finished group n (1-based): that row is the selected one, no copy is pending.
  void GroupsPageFinished(int32_t group);
  // Its editing of a copy was cancelled: the pending copy goes and the group it
  // was copied from plays again. False when no copy was pending.
  bool DropPendingCopy();
  // A drag over the group list is taken: a row of this list, as it enters or
  // over a row with a caption (over: the row under the pointer, or null).
  bool ListViewGroupDragOver(bool fromList, bool entering, const QTreeWidgetItem* over) const;
  // The dragged group row goes to the drop row's place.
  void ListViewGroupDragDrop(int draggedRow, int dropRow);
  void ListViewGroupChange();
  void ListViewCableChange();
  // A ListViewLS row became current: true when it is refused and previous is current again.
  bool MonitorChanging(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void ListViewLSChange();
  void ListViewLSDblClick();
  void ListViewLSEnter();
  void ListViewLSExit();
  void EditInput();
  void EditAcousticSetup();
  void ButtonDisplayClick();
  void ButtonRemoveClick();
  void BypassEqClick();
  void SpinEditDelayChange();
  // The limit said beside the delay field; none for a negative limit.
  void ShowDelayLimit(int32_t limitMs);
  static QString DelayLimitText(int32_t limitMs);
  void ButtonBackClick();
  // Never lets the window close; leaves the editor when it is the current page.
  void FormCloseQuery();
  void FormHide();
  // The right-click menus.
  void PopupCableMenu();
  void PopupGroupMenu(const QPoint& at);
  void PopupLoudspeakerMenu(const QPoint& at);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  void BuildMenus();
  void ConnectHandlers();
  void WatchKeys();
  void RebuildCableList();
  void RebuildGroupList();
  // Drag events on the group list; true when the event is handled here.
  bool HandleGroupDrag(QEvent* event);
  // Adds a ListViewLS row with its kind.
  QTreeWidgetItem* AddNodeRow(int image, int32_t kind, const QString& text, const QString& status,
                              const QString& channels);
  // "ON", "OFF" or "-" from the node's status record.
  static QString StatusText(int32_t address, bool subwoofer);
  void EnableNodeActions(QTreeWidgetItem* item);
  void ShowVideoDelayOf(int32_t delayMs);
  bool IsEditorCurrent() const;

  TFormQELMain& main_;
  bool moving_ = false;        // the volume window's docking does not re-enter
  bool delayHandling_ = false;  // the delay handler is unhooked while it runs
  bool delayTypedBeyond_ = false;  // the typed delay was beyond the field's range
  bool lsChanging_ = false;     // MonitorChanging puts the old row back
  bool lsMenuEnabled_ = false;  // the loudspeaker menu pops up for online nodes only
};
