// posfilter: keeps the positive numbers of a typed list.
#include "host_setup.h"
#include "t_application.h"
#include "unit1.h"

int main(int argc, char* argv[]) {
  posfilter::host::SetUpProcess();
  posfilter::TApplication application(argc, argv);
  posfilter::Application->Initialize();
  posfilter::Application->CreateForm(posfilter::Form1);
  return posfilter::Application->Run();
}
