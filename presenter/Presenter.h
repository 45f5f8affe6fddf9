#pragma once
// The presenter's start: the application title, the windows and the data module in their order.

// Sets the title, creates Form1, reads the database password setting, creates DataModule2,
// Form3 and Form5. A failure propagates (to the last-resort handler in the program).
void CreatePresenter();
// Destroys the data module; the application destroys the forms.
void DestroyPresenter();

// The whole program inside ApplicationMain: CreatePresenter, then the application's run.
void PresenterProgram();
