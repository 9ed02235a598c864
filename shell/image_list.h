#pragma once
// The main window's image list, painted in code: the icons of the group tree
// and of the System Setup editor's lists, by their index in the list.

#include <QIcon>

namespace ImageList {
constexpr int kCable = 1;
constexpr int kOnlineLoudspeaker = 5;
constexpr int kOutLoudspeaker = 6;  // the groups page: not a member
constexpr int kActiveGroup = 7;
constexpr int kGroup = 8;
constexpr int kChannel = 9;
constexpr int kChannelOut = 10;
constexpr int kOnlineSubwoofer = 12;
constexpr int kOutSubwoofer = 13;
constexpr int kOfflineSubwoofer = 14;
constexpr int kOfflineLoudspeaker = 15;
}  // namespace ImageList

// The icon at that index (16 x 16); an index outside the list gives a null icon.
QIcon ImageListIcon(int index);
