#include "app/u_results.h"

Tf_result* f_result = nullptr;

Tf_result::Tf_result(TComponent* AOwner) : TForm(AOwner, NewTag{}) { SetCaption("Results of decodated files"); }

IMPLEMENT_CLASS(Tf_result, TForm)

void RegisterU_results() { RegisterClass<Tf_result>(); }
