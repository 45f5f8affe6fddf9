#pragma once
// The presenter's start: the application title, the windows and the data module in their order.

// Runs inside ApplicationMain: creates Form1, reads the database password setting, creates
// DataModule2, Form3 and Form5, then runs the application. A failure while creating them
// propagates to the last-resort handler.
void PresenterProgram();
