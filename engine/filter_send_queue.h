#pragma once
// A drag's filter sections on their way to the selected loudspeaker, one
// link exchange at a time. Every section sent polls each node for presence
// first and then goes out; a full poll takes a ping per node, which on a large
// network outlasts many drag ticks. So a tick only marks its section wanted,
// and the sender works between the window's events: it pings one node a
// step (a node that stopped answering waits for its replies over several
// steps, none longer than a few ms) and, once every node has answered or been
// forgotten, sends the section as the working copy holds it then, a write a
// step with its reply read in slices too, unless the edited node was the one
// forgotten. A section changed while its poll runs
// goes out with the latest value; one changed after its send starts a new
// poll. Nothing runs on another thread: the link stays with the GUI thread.

#include <cstdint>

// The section of the selected loudspeaker's working copy is wanted on the
// node (nothing while offline or for a section it lacks). Work still queued
// for another node is finished first.
void QueueFilterSection(int32_t section);
// One exchange of the queued work: a presence ping, or one of the section's
// writes once its poll is over (or a slice of either's reply wait). False
// once nothing is left.
bool StepFilterSends();
bool FilterSendsPending();
// Runs the queued work to its end (the node must hold the working copy now).
void FinishFilterSends();
// Forgets the queued work (every section is about to be sent anyway).
void DropFilterSends();
