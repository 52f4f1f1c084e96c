// The program's entry point: start the application, create the main window, run the loop.
#include "forms/application.h"
#include "ui/Unit1.h"
#include "winapi.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  forms::Application->Initialize();
  forms::Application->MainFormOnTaskBar = true;
  forms::Application->CreateForm<TForm1>(&Form1);
  forms::Application->Run();
  return 0;
}
