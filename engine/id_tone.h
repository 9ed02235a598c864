#pragma once
// The identification tone: the selected node announces itself (a loudspeaker
// plays a test signal, a subwoofer a sine at its crossover) at a fixed master
// level until the polling loop has counted three ticks. The tone remembers
// its node, so it stops there even when the selection has moved on.
// Nothing is sent while offline.

// Starts the tone on the selected node when online, the node has a key and no
// tone plays; the two forms below are the per-kind starts, with the same checks.
void StartIdTone();
void StartLoudspeakerIdTone();
void StartSubwooferIdTone();
// Ends the tone on its node (master level off, identify end, the node's own
// signal and routing back); leaves IdToneOn to the caller. Nothing without a
// tone node.
void StopIdTone();
bool IsIdToneOn();
// One polling-loop tick while the tone plays; the third one stops it.
void CountDownIdTone();
// Stops a playing tone at once and clears its state (session reset, a load).
void StopPlayingIdTone();
