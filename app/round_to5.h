#ifndef VORN_APP_ROUND_TO5_H_
#define VORN_APP_ROUND_TO5_H_

namespace vorn {

// Rounds `Valor` to |Casas| decimal places, deciding on its shortest decimal
// text (15 significant digits): a first dropped digit of 5 or more rounds
// toward positive infinity, anything less to the nearest value. Works on the
// digits, whatever the regional separator, and never on the FPU's rounding
// mode. A value without decimals is returned unchanged.
double RoundTo5(double Valor, int Casas);

}  // namespace vorn

#endif  // VORN_APP_ROUND_TO5_H_
