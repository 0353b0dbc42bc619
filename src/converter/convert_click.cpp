#include "app/main_form.h"

void TForm1::ButtonConvertClick() {}
