#pragma once
// The steps of the three page routers, by name. A page hands one to its
// router; the number is the step's place in the router's table. Step 0 of
// each router returns to the main window.

enum class SetupWizardStep : unsigned {
  Main = 0,
  RapidPreset = 1,          // the rapid cabling presets
  RapidMarkForward = 2,     // the marking walk from its first loudspeaker
  RapidSummary = 3,         // the connection summary after the marking walk
  RapidMarkBackward = 4,    // the marking walk from its last loudspeaker
  DemoAtFirstRun = 5,       // the demo choice with no main window to go back to
  IntroAtFirstRun = 6,      // the wizard's introduction, likewise
  Demo = 7,
  RecentSetups = 8,
  Intro = 9,
  Aes = 10,                 // the AES format page
  CablesForward = 11,       // the cables page on a new cable
  SignalNewLayout = 12,     // the signal format page over a fresh cabling
  CableSummary = 13,
  CablesBackward = 14,      // the cables page on the last cable
  ConnectionsForward = 15,  // the node walk from its first node
  ConnectionSummary = 16,
  ConnectionsBackward = 17,  // the node walk from its last node
  Groups = 18,
  AcousticMethodAfterCabling = 19,  // the choice of acoustic method once the new setup is saved
  Welcome = 20,
  Nodes = 21,               // the nodes found online
  Signal = 22,
  Calibration = 23,         // the automatic room calibration
  AcousticMethod = 24,      // the choice of acoustic method from the main window
};

enum class SetupEditorStep : unsigned {
  Main = 0,
  NodeConnections = 1,       // the selected node's inputs
  AddGroup = 2,
  LoudspeakerEditor = 3,
  SubwooferEditor = 4,
  NewCable = 5,
  EditGroup = 6,
  EditCable = 7,
  BackToEditor = 8,          // a page of the editor closed
  LoudspeakerEditorMoved = 9,  // docks the volume window again
  SubwooferEditorMoved = 10,
  NodeReport = 11,           // the modal report of the selected node
  EditorToMain = 13,         // the editor closed: the main window with every strip released
  EditorMoved = 14,
  OpenEditor = 15,           // the editor where the main window stood
  ReferenceLevel = 16,       // the reference level (SPL) calibration
  ReplaceNode = 17,
  BackFromReplace = 18,
  ResponseView = 19,
  GroupsMoved = 20,
  KnobSettings = 21,         // the modal knob settings
};

enum class AcousticWizardStep : unsigned {
  Main = 0,
  Lowest = 2,                  // the lowest-level page after the placements
  CrossoverFromPlacement = 3,  // the crossover walk from its first subwoofer
  PhaseForward = 4,            // the phase walk from its first subwoofer
  CrossoverFromLevel = 5,
  Result = 6,
  LevelBackward = 7,           // the level walk from its last loudspeaker
  PlacementBackward = 8,       // the placement walk from its last loudspeaker
  LowestFromLevel = 9,         // carries the test signal's state
  LevelFromLowest = 10,        // likewise
  CrossoverBackward = 11,      // the crossover walk from its last subwoofer
  Start = 12,                  // the placement walk from its first loudspeaker
  PhaseBackward = 13,          // the phase walk from its last subwoofer
};
