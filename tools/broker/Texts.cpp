/*
 * Holds the broker's texts in English, German and Spanish and turns either an id or a finished
 * English text into the wording of one language. With a known id, Tr finds the row and puts the
 * values into its numbered placeholders. With only an English text, Localize looks for a row with
 * exactly that English, then tries the rows with placeholders, reads the values back out of the
 * text, translates them as well and fills them into the other wording. The language is worked out
 * from a language code or from a request's "language" member, and whatever is neither German nor
 * Spanish counts as English. The lookup tables are built from one constant list on first use and
 * only read afterwards; where rows share a key, the one listed first wins.
 */
#include "tools/broker/Texts.h"

#include <map>
#include <vector>

namespace broker {

namespace {

// One text in its three wordings. The members point at string literals, which live as long as the
// program, so the lookup tables can keep views of them and pointers to the rows without owning
// anything. Rows are initialised by position: swapping two members here would swap two languages
// in the whole list and still compile. A further language needs a member here, a wording in each
// row, and a branch in In, LangOf and CodeOf.
struct Entry {
  // The key for Tr, compared byte for byte and so case-sensitive. It is also what the user sees
  // when a lookup misses, because Tr then returns the id it was given. A second row with the same
  // id would be dropped without a message when the table is built.
  const char* id;
  // Both a wording and a key: English callers are shown it, and Localize searches by it. A text
  // that was put together elsewhere has to agree with it to the last full stop, so changing a
  // character here makes Localize hand such a text back in English until the other place is
  // changed too. Number the placeholders from {1} upwards without gaps, since Match sizes its
  // result by how many it found.
  const char* en;
  // Uses the placeholder numbers of the English text, though not necessarily in the same order,
  // because Fill goes by number and not by position. A number that has no value disappears from
  // the result without an error. The pointer must not be null, as Fill makes a string_view of it,
  // which reads up to the terminating zero.
  const char* de;
  // Shows why the placeholders are numbered: mail_closed reads "{1}: {2} position {3} closed at
  // {4}." in English, while the Spanish puts {3} before {2}. With XAUUSD as the second value and
  // 17 as the third, the English says "XAUUSD position 17" and the Spanish "posición 17 de
  // XAUUSD", from the same list of values.
  const char* es;
};

// The terms follow the client's own tables (theme/default/lang): Gutschein / cupón, Einzahlung /
// depósito, Aufgaben / tareas, Check-in / registro, Pending Order / orden pendiente, Schnellhandel
// / trading rápido, Prämie / recompensa.
constexpr Entry kTexts[] = {
    // --- replies of every call ----------------------------------------------------------------
    {"session_expired", "Your session has expired. Please sign in again.",
     "Ihre Sitzung ist abgelaufen. Bitte melden Sie sich erneut an.", "Su sesión ha caducado. Inicie sesión de nuevo."},

    // --- account ------------------------------------------------------------------------------
    {"signin_unavailable", "Sign-in is not possible at the moment.", "Die Anmeldung ist derzeit nicht möglich.",
     "No es posible iniciar sesión en este momento."},
    {"phone_invalid", "Please enter a valid phone number.", "Bitte geben Sie eine gültige Telefonnummer ein.",
     "Introduzca un número de teléfono válido."},
    {"account_unknown", "This account does not exist.", "Dieses Konto existiert nicht.", "Esta cuenta no existe."},
    {"password_wrong", "Incorrect password.", "Falsches Passwort.", "Contraseña incorrecta."},
    {"phone_registered", "This phone number is already registered.", "Diese Telefonnummer ist bereits registriert.",
     "Este número de teléfono ya está registrado."},
    {"email_invalid", "Please enter a valid e-mail address.", "Bitte geben Sie eine gültige E-Mail-Adresse ein.",
     "Introduzca una dirección de correo electrónico válida."},
    {"email_registered", "This e-mail address is already registered.", "Diese E-Mail-Adresse ist bereits registriert.",
     "Esta dirección de correo electrónico ya está registrada."},
    {"password_short", "A password needs at least 6 characters.", "Ein Passwort braucht mindestens 6 Zeichen.",
     "La contraseña necesita al menos 6 caracteres."},
    {"code_wrong", "The verification code is not correct.", "Der Bestätigungscode ist nicht korrekt.",
     "El código de verificación no es correcto."},
    {"provider_no_email", "The provider did not confirm an e-mail address.",
     "Der Anbieter hat keine E-Mail-Adresse bestätigt.", "El proveedor no confirmó ninguna dirección de correo electrónico."},
    {"nick_length", "A nickname has 1 to 30 characters.", "Ein Spitzname hat 1 bis 30 Zeichen.",
     "Un apodo tiene de 1 a 30 caracteres."},
    {"email_in_use", "This e-mail address is already in use.", "Diese E-Mail-Adresse wird bereits verwendet.",
     "Esta dirección de correo electrónico ya está en uso."},
    {"email_bound", "An e-mail address is already bound to this account.",
     "Mit diesem Konto ist bereits eine E-Mail-Adresse verknüpft.",
     "Esta cuenta ya tiene una dirección de correo electrónico vinculada."},
    {"email_fixed", "The e-mail address of this account cannot be changed.",
     "Die E-Mail-Adresse dieses Kontos kann nicht geändert werden.",
     "La dirección de correo electrónico de esta cuenta no se puede cambiar."},
    {"email_not_own", "This is not the account's e-mail address.", "Das ist nicht die E-Mail-Adresse dieses Kontos.",
     "Esta no es la dirección de correo electrónico de la cuenta."},
    {"phone_in_use", "This phone number is already in use.", "Diese Telefonnummer wird bereits verwendet.",
     "Este número de teléfono ya está en uso."},
    {"phone_fixed", "The phone number of this account cannot be changed.",
     "Die Telefonnummer dieses Kontos kann nicht geändert werden.",
     "El número de teléfono de esta cuenta no se puede cambiar."},
    {"picture_unreadable", "The picture could not be read.", "Das Bild konnte nicht gelesen werden.",
     "No se pudo leer la imagen."},
    {"value_key", "A value needs a key.", "Ein Wert braucht einen Schlüssel.", "Un valor necesita una clave."},
    {"country_gb", "United Kingdom", "Vereinigtes Königreich", "Reino Unido"},
    {"country_de", "Germany", "Deutschland", "Alemania"},
    {"country_sg", "Singapore", "Singapur", "Singapur"},
    {"country_us", "United States", "Vereinigte Staaten", "Estados Unidos"},

    // --- catalogue ----------------------------------------------------------------------------
    {"instrument_unknown", "Unknown instrument", "Unbekanntes Instrument", "Instrumento desconocido"},
    {"period_unknown", "Unknown period", "Unbekannter Zeitraum", "Periodo desconocido"},
    {"group_forex", "Forex", "Devisen", "Divisas"},
    {"group_metals", "Metals", "Metalle", "Metales"},
    {"group_indices", "Indices", "Indizes", "Índices"},
    {"group_crypto", "Crypto", "Krypto", "Cripto"},
    {"group_energy", "Energy", "Energie", "Energía"},
    {"group_generated", "Generated", "Generiert", "Generados"},
    {"group_favourites", "Favourites", "Favoriten", "Favoritos"},
    {"name_eurusd", "Euro / US Dollar", "Euro / US-Dollar", "Euro / Dólar estadounidense"},
    {"name_gbpusd", "British Pound / US Dollar", "Britisches Pfund / US-Dollar", "Libra esterlina / Dólar estadounidense"},
    {"name_usdjpy", "US Dollar / Japanese Yen", "US-Dollar / Japanischer Yen", "Dólar estadounidense / Yen japonés"},
    {"name_xauusd", "Gold / US Dollar", "Gold / US-Dollar", "Oro / Dólar estadounidense"},
    {"name_xagusd", "Silver / US Dollar", "Silber / US-Dollar", "Plata / Dólar estadounidense"},
    {"name_us30", "Wall Street 30", "Wall Street 30", "Wall Street 30"},
    {"name_nas100", "US Tech 100", "US Tech 100", "US Tech 100"},
    {"name_btcusd", "Bitcoin / US Dollar", "Bitcoin / US-Dollar", "Bitcoin / Dólar estadounidense"},
    {"name_ethusd", "Ethereum / US Dollar", "Ethereum / US-Dollar", "Ethereum / Dólar estadounidense"},
    {"name_xtiusd", "US Crude Oil (WTI)", "US-Rohöl (WTI)", "Petróleo crudo de EE. UU. (WTI)"},
    {"name_xbrusd", "Brent Crude Oil", "Rohöl Brent", "Petróleo crudo Brent"},
    {"name_xngusd", "Natural Gas", "Erdgas", "Gas natural"},
    {"name_generated", "Generated instrument {1}", "Generiertes Instrument {1}", "Instrumento generado {1}"},
    {"product_description", "{1} ({2}) is traded as a contract for difference on {3}, quoted with {4} decimals.",
     "{1} ({2}) wird als Differenzkontrakt im Bereich {3} gehandelt und mit {4} Nachkommastellen notiert.",
     "{1} ({2}) se negocia como contrato por diferencia en {3}, cotizado con {4} decimales."},
    {"row_symbol", "Symbol", "Symbol", "Símbolo"},
    {"row_contract_size", "Contract size", "Kontraktgröße", "Tamaño del contrato"},
    {"row_digits", "Digits", "Nachkommastellen", "Decimales"},
    {"row_spread", "Spread", "Spread", "Spread"},
    {"row_margin_rate", "Margin rate", "Margin-Satz", "Tasa de margen"},
    {"row_previous_close", "Previous close", "Vortagesschluss", "Cierre anterior"},
    {"entry_check_in", "Daily check-in", "Täglicher Check-in", "Registro diario"},
    {"entry_tasks", "Task centre", "Aufgaben", "Centro de tareas"},
    // The quick entry's label has the room of a short word on each of two lines.
    {"entry_calendar", "Economic calendar", "Kalender", "Calendario económico"},
    {"page_calendar", "Economic calendar", "Wirtschaftskalender", "Calendario económico"},
    {"entry_academy", "Trading academy", "Trading-Akademie", "Academia de trading"},

    // --- orders and holdings ------------------------------------------------------------------
    {"order_placed", "Order placed", "Order platziert", "Orden enviada"},
    {"trial_placed", "Trial order placed", "Probe-Order platziert", "Orden de prueba enviada"},
    {"pending_placed", "Pending order placed", "Pending Order platziert", "Orden pendiente enviada"},
    {"pending_fills_at", "Fills when the price reaches {1}", "Wird ausgeführt, wenn der Kurs {1} erreicht",
     "Se ejecuta cuando el precio llegue a {1}"},
    {"position_closed", "Position closed", "Position geschlossen", "Posición cerrada"},
    {"stops_saved", "Stop-loss and take-profit saved", "Stop-Loss und Take-Profit gespeichert",
     "Stop loss y take profit guardados"},
    {"pending_changed", "Pending order changed", "Pending Order geändert", "Orden pendiente modificada"},
    {"status_filled", "Filled", "Ausgeführt", "Ejecutada"},
    {"status_failed", "Failed", "Fehlgeschlagen", "Fallida"},
    {"status_cancelled", "Cancelled", "Storniert", "Cancelada"},
    {"status_expired", "Expired", "Abgelaufen", "Vencida"},
    {"buy", "Buy", "Kauf", "Compra"},
    {"sell", "Sell", "Verkauf", "Venta"},
    {"lot", "lot", "Lot", "lote"},
    {"market_closed", "The market is closed", "Der Markt ist geschlossen", "El mercado está cerrado"},
    {"vouchers_cannot_pay", "These vouchers cannot pay the fee of this order",
     "Diese Gutscheine können die Gebühr dieser Order nicht bezahlen",
     "Estos cupones no pueden pagar la comisión de esta orden"},
    {"voucher_unknown", "Voucher not found", "Gutschein nicht gefunden", "Cupón no encontrado"},
    {"voucher_used", "This voucher has been used", "Dieser Gutschein wurde genutzt", "Este cupón ya se usó"},
    {"reason_missing", "Reason missing", "Begründung fehlt", "Falta el motivo"},
    {"stop_price_invalid", "Invalid stop-loss price", "Ungültiger Stop-Loss-Kurs", "Precio de stop loss no válido"},
    // The book's refusals and what it pushes.
    {"product_unknown", "Unknown product", "Unbekanntes Produkt", "Producto desconocido"},
    {"direction_unknown", "Unknown order direction", "Unbekannte Orderrichtung", "Dirección de orden desconocida"},
    {"volume_range", "Volume out of range", "Volumen außerhalb des zulässigen Bereichs", "Volumen fuera de rango"},
    {"stops_range", "Stop-loss or take-profit out of range", "Stop-Loss oder Take-Profit außerhalb des zulässigen Bereichs",
     "Stop loss o take profit fuera de rango"},
    {"margin_insufficient", "Insufficient free margin", "Freie Margin reicht nicht aus", "Margen libre insuficiente"},
    {"position_unknown", "Position not found", "Position nicht gefunden", "Posición no encontrada"},
    {"stop_type_unknown", "Unknown stop-loss type", "Unbekannte Stop-Loss-Art", "Tipo de stop loss desconocido"},
    {"stop_beyond_market", "The stop-loss is beyond the market price", "Der Stop-Loss liegt jenseits des Marktkurses",
     "El stop loss está más allá del precio de mercado"},
    {"profit_beyond_market", "The take-profit is beyond the market price", "Der Take-Profit liegt jenseits des Marktkurses",
     "El take profit está más allá del precio de mercado"},
    {"order_margin_short", "Your free margin does not cover this order: deposit, or order a smaller volume",
     "Ihre freie Margin deckt diese Order nicht: Zahlen Sie ein oder wählen Sie ein kleineres Volumen",
     "Su margen libre no cubre esta orden: deposite u opere un volumen menor"},
    {"price_invalid", "Invalid order price", "Ungültiger Orderkurs", "Precio de orden no válido"},
    {"offset_invalid", "Invalid price offset", "Ungültiger Kursabstand", "Desviación de precio no válida"},
    {"pending_unknown", "Pending order not found", "Pending Order nicht gefunden", "Orden pendiente no encontrada"},
    {"event_day_end", "Day end", "Tagesende", "Fin del día"},
    {"event_stop_loss", "Stop-loss", "Stop-Loss", "Stop loss"},
    {"event_take_profit", "Take-profit", "Take-Profit", "Take profit"},
    {"event_stop_out", "Stop-out", "Stop-out", "Stop out"},
    {"event_pending", "Pending order", "Pending Order", "Orden pendiente"},
    {"event_closed_day_end", "Position {1} {2} closed at the day's end", "Position {1} {2} zum Tagesende geschlossen",
     "Posición {1} {2} cerrada al final del día"},
    {"event_closed_by", "Position {1} {2} closed by {3}", "Position {1} {2} durch {3} geschlossen",
     "Posición {1} {2} cerrada por {3}"},
    {"by_stop_loss", "stop-loss", "Stop-Loss", "stop loss"},
    {"by_take_profit", "take-profit", "Take-Profit", "take profit"},
    {"event_closed_stop_out", "Position {1} {2} closed: margin level too low",
     "Position {1} {2} geschlossen: Margin-Level zu niedrig", "Posición {1} {2} cerrada: nivel de margen demasiado bajo"},
    {"event_pending_expired", "Pending order {1} expired", "Pending Order {1} abgelaufen", "Orden pendiente {1} vencida"},
    {"event_pending_filled", "Pending order {1} {2} filled", "Pending Order {1} {2} ausgeführt",
     "Orden pendiente {1} {2} ejecutada"},
    {"event_pending_failed", "Pending order {1} failed: {2}", "Pending Order {1} fehlgeschlagen: {2}",
     "La orden pendiente {1} falló: {2}"},

    // --- price alerts -------------------------------------------------------------------------
    {"alert_no_alerts", "This symbol takes no price alerts", "Für dieses Symbol gibt es keine Preisalarme",
     "Este símbolo no admite alertas de precio"},
    {"alert_price", "Enter a price above 0", "Geben Sie einen Kurs über 0 ein", "Introduzca un precio mayor que 0"},
    {"alert_kind", "Unknown alert kind", "Unbekannte Alarmart", "Tipo de alerta desconocido"},
    {"alert_full", "This symbol has as many alerts as it can take", "Dieses Symbol hat schon die Höchstzahl an Alarmen",
     "Este símbolo ya tiene el máximo de alertas"},
    {"alert_unknown", "No such alert", "Diesen Alarm gibt es nicht", "No existe esa alerta"},
    {"alert_title", "Price alert: {1}", "Preisalarm: {1}", "Alerta de precio: {1}"},
    {"alert_reached_ask", "{1} ask {2} reached your alert at {3}.", "{1} Ask {2} hat Ihren Alarm bei {3} erreicht.",
     "El ask de {1}, {2}, alcanzó su alerta en {3}."},
    {"alert_reached_bid", "{1} bid {2} reached your alert at {3}.", "{1} Bid {2} hat Ihren Alarm bei {3} erreicht.",
     "El bid de {1}, {2}, alcanzó su alerta en {3}."},

    // --- quick trade --------------------------------------------------------------------------
    {"quick_closed", "Quick trading on {1} is closed now", "Schnellhandel mit {1} ist gerade geschlossen",
     "El trading rápido de {1} está cerrado ahora"},
    {"quick_direction", "Choose up or down", "Wählen Sie Steigt oder Fällt", "Elija Sube o Baja"},
    {"quick_account", "Choose the demo or the real account", "Wählen Sie das Demo- oder das Echtgeldkonto",
     "Elija la cuenta demo o la real"},
    {"quick_amount", "The amount {1} is not offered for {2}", "Der Betrag {1} wird für {2} nicht angeboten",
     "El importe {1} no se ofrece para {2}"},
    {"quick_demo_short", "Your demo balance is too low for this order", "Ihr Demoguthaben reicht für diese Order nicht aus",
     "Su saldo demo es insuficiente para esta orden"},
    {"quick_funds_short", "Your account's free funds are too low for this order",
     "Das freie Guthaben Ihres Kontos reicht für diese Order nicht aus",
     "Los fondos libres de su cuenta son insuficientes para esta orden"},
    {"topup_amount", "Enter an amount to add", "Geben Sie einen Betrag zum Aufladen ein", "Introduzca un importe para añadir"},
    {"topup_limit", "The demo balance may not exceed {1}", "Das Demoguthaben darf {1} nicht übersteigen",
     "El saldo demo no puede superar {1}"},

    // --- wallet, deposits and offers ----------------------------------------------------------
    {"pages_from_one", "Pages count from 1.", "Seiten zählen ab 1.", "Las páginas se cuentan desde 1."},
    {"rules_which", "Which rules were shown?", "Welche Regeln wurden gezeigt?", "¿Qué reglas se mostraron?"},
    {"offer_ended", "This offer has ended.", "Dieses Angebot ist beendet.", "Esta oferta ha terminado."},
    {"pay_channel", "Choose a payment channel.", "Wählen Sie eine Zahlungsart.", "Elija un medio de pago."},
    {"nothing_to_pay", "Nothing to pay.", "Nichts zu bezahlen.", "Nada que pagar."},
    {"recharge_currency", "Recharge is not available in this currency.", "Einzahlungen sind in dieser Währung nicht möglich.",
     "No se puede depositar en esta moneda."},
    {"bank_card", "Bank card", "Bankkarte", "Tarjeta bancaria"},
    {"bank_card_prompt", "Visa, Mastercard: credited at once", "Visa, Mastercard: sofort gutgeschrieben",
     "Visa, Mastercard: abono inmediato"},
    {"bank_transfer", "Bank transfer", "Banküberweisung", "Transferencia bancaria"},
    {"bank_transfer_prompt", "Credited within one working day", "Gutschrift innerhalb eines Werktags",
     "Abono en un día hábil"},
    {"trial_remark", "Trial order on us", "Probe-Order auf unsere Kosten", "Orden de prueba por nuestra cuenta"},
    {"trial_rules", "A trial order is paid by its voucher: you keep the profit, the voucher covers the loss.",
     "Eine Probe-Order bezahlt ihr Gutschein: Den Gewinn behalten Sie, den Verlust trägt der Gutschein.",
     "Una orden de prueba la paga su cupón: usted se queda la ganancia y el cupón cubre la pérdida."},
    {"voucher_pays_fee", "Pays the fee of one order", "Bezahlt die Gebühr einer Order", "Paga la comisión de una orden"},
    {"voucher_pays_fee_on", "Pays the fee of one order on {1}", "Bezahlt die Gebühr einer Order auf {1}",
     "Paga la comisión de una orden en {1}"},
    {"voucher_gold", "Gold voucher", "Gold-Gutschein", "Cupón de oro"},
    {"voucher_forex", "Forex voucher", "Devisen-Gutschein", "Cupón de divisas"},
    {"voucher_coming", "Coming soon", "Demnächst", "Próximamente"},
    {"voucher_task_reward", "Task reward", "Aufgabenprämie", "Recompensa de tarea"},
    {"voucher_check_in", "Check-in credit", "Check-in-Guthaben", "Crédito de registro"},
    {"voucher_streak", "Check-in streak", "Check-in-Serie", "Racha de registros"},
    {"voucher_deposit_bonus", "Deposit bonus", "Einzahlungsbonus", "Bono de depósito"},
    {"voucher_trading", "Trading voucher", "Trading-Gutschein", "Cupón de trading"},
    {"voucher_fee", "Fee voucher", "Gebührengutschein", "Cupón de comisión"},
    {"voucher_trial", "Trial voucher", "Probegutschein", "Cupón de prueba"},
    {"voucher_general", "General credit", "Allgemeines Guthaben", "Crédito general"},
    {"welcome_gift", "Welcome gift", "Willkommensgeschenk", "Regalo de bienvenida"},
    {"welcome_gift_remark", "Deposit ${1} and get ${2} to trade with", "Zahlen Sie ${1} ein und erhalten Sie ${2} zum Handeln",
     "Deposite ${1} y reciba ${2} para operar"},
    {"offer_title", "Deposit ${1}, get ${2}", "${1} einzahlen, ${2} erhalten", "Deposite ${1} y reciba ${2}"},
    {"offer_remark", "The bonus comes as a voucher for any contract", "Der Bonus kommt als Gutschein für jeden Kontrakt",
     "El bono llega como cupón para cualquier contrato"},
    {"offer_terms", "Deposit ${1}, get ${2}.", "${1} einzahlen, ${2} erhalten.", "Deposite ${1} y reciba ${2}."},
    {"offer_terms_end", "The bonus comes as a voucher.", "Der Bonus kommt als Gutschein.", "El bono llega como cupón."},
    {"offer_none", "No deposit bonus is on offer now.", "Derzeit gibt es keinen Einzahlungsbonus.",
     "Ahora no hay ningún bono de depósito."},
    {"more_daily_tasks", "Daily tasks", "Tägliche Aufgaben", "Tareas diarias"},
    {"more_check_in", "Daily check-in", "Täglicher Check-in", "Registro diario"},

    // --- check-in, tasks, gifts ---------------------------------------------------------------
    {"checked_in_already", "You have checked in today.", "Sie haben heute schon eingecheckt.", "Ya se ha registrado hoy."},
    {"no_makeup_day", "There is no day to make up.", "Es gibt keinen Tag zum Nachholen.", "No hay ningún día que recuperar."},
    {"sign_subtitle", "Checked in {1} of 7 days", "An {1} von 7 Tagen eingecheckt", "Registrado {1} de 7 días"},
    {"sign_tips", "Seven days in a row give a $5 voucher", "Sieben Tage in Folge bringen einen $5-Gutschein",
     "Siete días seguidos dan un cupón de $5"},
    {"sign_done", "Checked in: +${1}", "Eingecheckt: +${1}", "Registrado: +${1}"},
    {"makeup_question", "Which order closes a position when the price falls to a level you set?",
     "Welche Order schließt eine Position, wenn der Kurs auf ein von Ihnen gesetztes Niveau fällt?",
     "¿Qué orden cierra una posición cuando el precio cae a un nivel que usted fijó?"},
    {"answer_take_profit", "Take profit", "Take-Profit", "Take profit"},
    {"answer_stop_loss", "Stop loss", "Stop-Loss", "Stop loss"},
    {"makeup_right", "Right! The missed day is made up: +${1}", "Richtig! Der verpasste Tag ist nachgeholt: +${1}",
     "¡Correcto! El día perdido está recuperado: +${1}"},
    {"makeup_wrong", "Not quite: the right answer is Stop loss.", "Nicht ganz: Die richtige Antwort ist Stop-Loss.",
     "No exactamente: la respuesta correcta es Stop loss."},
    {"task_unknown", "This task does not exist.", "Diese Aufgabe gibt es nicht.", "Esta tarea no existe."},
    {"reward_unclaimable", "This reward cannot be claimed.", "Diese Prämie kann nicht abgeholt werden.",
     "Esta recompensa no se puede reclamar."},
    {"tab_newcomer", "Newcomer", "Einsteiger", "Novato"},
    {"tab_daily", "Daily", "Täglich", "Diarias"},
    {"tab_weekly", "Weekly", "Wöchentlich", "Semanales"},
    {"task_profile", "Complete your profile", "Profil vervollständigen", "Complete su perfil"},
    {"task_first_trade", "Place your first trade", "Ersten Trade platzieren", "Haga su primera operación"},
    {"task_first_deposit", "Make a first deposit", "Erste Einzahlung tätigen", "Haga un primer depósito"},
    {"task_three_trades", "Trade three times today", "Heute dreimal handeln", "Opere tres veces hoy"},
    {"task_check_in", "Check in", "Check-in", "Registrarse"},
    {"task_weekly", "Weekly trader", "Wochen-Trader", "Trader semanal"},
    {"task_three_days", "Check in three days", "An drei Tagen einchecken", "Regístrese tres días"},
    {"task_trade_gold", "Trade gold once", "Einmal Gold handeln", "Opere oro una vez"},
    {"task_trade_silver", "Trade silver once", "Einmal Silber handeln", "Opere plata una vez"},
    {"task_read_analysis", "Read a market analysis", "Eine Marktanalyse lesen", "Lea un análisis de mercado"},
    {"gift_changed", "This gift has changed. Open the welfare centre again.",
     "Dieses Geschenk hat sich geändert. Öffnen Sie das Prämienzentrum erneut.",
     "Este regalo ha cambiado. Abra de nuevo el centro de beneficios."},
    {"gift_received", "Today's gift has been received.", "Das heutige Geschenk wurde schon abgeholt.",
     "El regalo de hoy ya se recibió."},
    {"reward_unknown", "This reward does not exist.", "Diese Prämie gibt es nicht.", "Esta recompensa no existe."},
    {"gift_title", "Today's gift", "Geschenk des Tages", "Regalo de hoy"},
    {"gift_choose_one", "Choose one reward; vouchers go to your wallet.",
     "Wählen Sie eine Prämie; Gutscheine kommen in Ihre Wallet.", "Elija una recompensa; los cupones van a su cartera."},
    {"gift_all", "All rewards go to your wallet.", "Alle Prämien kommen in Ihre Wallet.",
     "Todas las recompensas van a su cartera."},

    // --- notices and the mailbox --------------------------------------------------------------
    {"notice_welcome", "Welcome", "Willkommen", "Bienvenido"},
    {"notice_simulated", "Markets are simulated on this server.", "Die Märkte auf diesem Server sind simuliert.",
     "Los mercados de este servidor son simulados."},
    {"notice_maintenance", "Maintenance", "Wartung", "Mantenimiento"},
    {"notice_quotes_pause", "Sunday 02:00-02:30 server time: quotes pause.",
     "Sonntag 02:00-02:30 Serverzeit: Die Kurse pausieren.",
     "Domingo 02:00-02:30 hora del servidor: las cotizaciones se detienen."},
    {"mail_gold_week", "Gold opened the week higher as the dollar eased; watch 2,040 as support.",
     "Gold startete höher in die Woche, als der Dollar nachgab; 2.040 als Unterstützung beobachten.",
     "El oro abrió la semana al alza al ceder el dólar; vigile 2.040 como soporte."},
    {"mail_eurusd_quiet", "EURUSD is quiet ahead of the rate decision on Thursday.",
     "EURUSD ist ruhig vor dem Zinsentscheid am Donnerstag.",
     "EURUSD está tranquilo antes de la decisión de tipos del jueves."},
    {"mail_welcome", "Welcome to Dravik Speed", "Willkommen bei Dravik Speed", "Bienvenido a Dravik Speed"},
    {"mail_welcome_body", "Your account is ready. Deposit, pick an instrument and place your first order from the order panel.",
     "Ihr Konto ist bereit. Zahlen Sie ein, wählen Sie ein Instrument und platzieren Sie Ihre erste Order im Orderfeld.",
     "Su cuenta está lista. Deposite, elija un instrumento y envíe su primera orden desde el panel de órdenes."},
    {"mail_statement", "Your monthly statement", "Ihr Monatsauszug", "Su extracto mensual"},
    {"mail_statement_body", "The statement of your account for last month is ready in the account centre.",
     "Der Auszug Ihres Kontos für den letzten Monat liegt im Kontobereich bereit.",
     "El extracto de su cuenta del mes pasado está listo en el centro de cuenta."},
    {"mail_two_step", "Two-step sign-in is available", "Die Anmeldung in zwei Schritten ist verfügbar",
     "El inicio de sesión en dos pasos está disponible"},
    {"mail_two_step_body", "Protect your account with a code sent to your phone at each sign-in.",
     "Schützen Sie Ihr Konto mit einem Code, der bei jeder Anmeldung an Ihr Telefon geht.",
     "Proteja su cuenta con un código que se envía a su teléfono en cada inicio de sesión."},
    {"mail_withdrawal_paid", "Your withdrawal has been paid out.", "Ihre Auszahlung wurde ausgezahlt.",
     "Su retiro se ha pagado."},
    {"mail_quick_settled", "Your quick trade on {1} has settled: see its result in quick trade.",
     "Ihr Schnellhandel mit {1} ist abgerechnet: Das Ergebnis sehen Sie im Schnellhandel.",
     "Su operación rápida en {1} se ha liquidado: vea su resultado en trading rápido."},
    {"mail_holiday_hours", "Trading hours change for the holidays: metals close at 17:00 on Friday.",
     "Die Handelszeiten ändern sich über die Feiertage: Metalle schließen am Freitag um 17:00.",
     "El horario cambia en los festivos: los metales cierran el viernes a las 17:00."},
    {"mail_new_instruments", "New instruments: silver and platinum", "Neue Instrumente: Silber und Platin",
     "Nuevos instrumentos: plata y platino"},
    {"mail_new_instruments_body", "Silver and platinum can be traded from Monday, with the same hours as gold.",
     "Silber und Platin sind ab Montag handelbar, zu denselben Zeiten wie Gold.",
     "La plata y el platino se pueden operar desde el lunes, con el mismo horario que el oro."},
    {"mail_maintenance", "Maintenance on Sunday", "Wartung am Sonntag", "Mantenimiento el domingo"},
    {"mail_maintenance_body", "Sunday 02:00-02:30 server time: quotes pause while the servers are updated.",
     "Sonntag 02:00-02:30 Serverzeit: Die Kurse pausieren, während die Server aktualisiert werden.",
     "Domingo 02:00-02:30 hora del servidor: las cotizaciones se detienen mientras se actualizan los servidores."},
    {"mail_executed", "{1} {2} lots {3} executed at {4} (position {5}).",
     "{1} {2} Lots {3} ausgeführt zu {4} (Position {5}).", "{1} de {2} lotes de {3} ejecutada a {4} (posición {5})."},
    {"mail_closed", "{1}: {2} position {3} closed at {4}.", "{1}: {2}-Position {3} geschlossen zu {4}.",
     "{1}: posición {3} de {2} cerrada a {4}."},
    {"close_stop_loss", "Stop loss executed", "Stop-Loss ausgeführt", "Stop loss ejecutado"},
    {"close_take_profit", "Take profit executed", "Take-Profit ausgeführt", "Take profit ejecutado"},
    {"close_stop_out", "Stopped out for margin", "Wegen Margin glattgestellt", "Cerrada por margen insuficiente"},
    {"close_day_end", "Closed at the day's end", "Zum Tagesende geschlossen", "Cerrada al final del día"},
    {"mail_pending_expired", "Pending order {1} for {2} expired.", "Pending Order {1} für {2} ist abgelaufen.",
     "La orden pendiente {1} de {2} venció."},
    {"mail_pending_failed", "Pending order {1} for {2} could not be filled: {3}.",
     "Pending Order {1} für {2} konnte nicht ausgeführt werden: {3}.",
     "La orden pendiente {1} de {2} no se pudo ejecutar: {3}."},
    {"mail_rose", "{1} rose {2} to {3} since the last notice. Check your positions and stops.",
     "{1} ist seit der letzten Meldung um {2} auf {3} gestiegen. Prüfen Sie Ihre Positionen und Stopps.",
     "{1} subió un {2} hasta {3} desde el último aviso. Revise sus posiciones y stops."},
    {"mail_fell", "{1} fell {2} to {3} since the last notice. Check your positions and stops.",
     "{1} ist seit der letzten Meldung um {2} auf {3} gefallen. Prüfen Sie Ihre Positionen und Stopps.",
     "{1} bajó un {2} hasta {3} desde el último aviso. Revise sus posiciones y stops."},

    // --- news, banners and welfare ------------------------------------------------------------
    {"view_buyers", "{1}: buyers hold the line ({2})", "{1}: Käufer halten die Stellung ({2})",
     "{1}: los compradores aguantan ({2})"},
    {"view_sellers", "{1}: sellers test support ({2})", "{1}: Verkäufer testen die Unterstützung ({2})",
     "{1}: los vendedores ponen a prueba el soporte ({2})"},
    {"view_range", "{1}: range trading ahead of data ({2})", "{1}: Seitwärtshandel vor den Daten ({2})",
     "{1}: rango lateral antes de los datos ({2})"},
    {"view_fading", "{1}: momentum fades near resistance ({2})", "{1}: Schwung lässt nahe dem Widerstand nach ({2})",
     "{1}: el impulso se agota cerca de la resistencia ({2})"},
    {"view_breakout", "{1}: a breakout to watch ({2})", "{1}: ein Ausbruch im Blick ({2})",
     "{1}: una ruptura a vigilar ({2})"},
    {"analysis_subtitle", "{1} · market analysis", "{1} · Marktanalyse", "{1} · análisis de mercado"},
    {"analysis_body",
     "Prices of {1} moved within yesterday's range. A close above the recent high would open the way higher; below "
     "the low, sellers take over. Keep your stop-loss in place.",
     "Die Kurse von {1} bewegten sich in der gestrigen Spanne. Ein Schluss über dem jüngsten Hoch öffnet den Weg "
     "nach oben; unter dem Tief übernehmen die Verkäufer. Lassen Sie Ihren Stop-Loss stehen.",
     "Los precios de {1} se movieron dentro del rango de ayer. Un cierre por encima del máximo reciente abriría el "
     "camino al alza; por debajo del mínimo, mandan los vendedores. Mantenga su stop loss."},
    {"banner_trading_week", "Trading week: gold fees from {1}", "Trading-Woche: Gold-Gebühren ab {1}",
     "Semana de trading: comisiones del oro desde {1}"},
    {"banner_daily_tasks", "Daily tasks pay vouchers", "Tägliche Aufgaben bringen Gutscheine",
     "Las tareas diarias dan cupones"},
    {"banner_seven_days", "Check in seven days, win $5", "Sieben Tage einchecken, $5 gewinnen",
     "Regístrese siete días y gane $5"},
    {"welfare_centre", "Welfare centre", "Prämienzentrum", "Centro de beneficios"},
    {"welfare_tasks", "Tasks", "Aufgaben", "Tareas"},
    {"welfare_members", "Members", "Mitglieder", "Miembros"},

    // --- pages --------------------------------------------------------------------------------
    {"page_home", "Dravik Speed", "Dravik Speed", "Dravik Speed"},
    {"home_intro", "Trade currencies, metals, indices, energy and crypto from one desktop client.",
     "Handeln Sie Devisen, Metalle, Indizes, Energie und Krypto mit einem Desktop-Client.",
     "Opere divisas, metales, índices, energía y cripto desde un solo cliente de escritorio."},
    {"home_markets", "Markets", "Märkte", "Mercados"},
    {"home_markets_text", "Live prices, charts with indicators and drawing tools, price alerts.",
     "Live-Kurse, Charts mit Indikatoren und Zeichenwerkzeugen, Preisalarme.",
     "Precios en vivo, gráficos con indicadores y herramientas de dibujo, alertas de precio."},
    {"home_start", "Start here", "Hier beginnen", "Empiece aquí"},
    {"page_download", "Download", "Download", "Descarga"},
    {"download_text", "This client is the latest version. New versions are announced in the program.",
     "Dieser Client ist die neueste Version. Neue Versionen kündigt das Programm an.",
     "Este cliente es la última versión. El programa anuncia las versiones nuevas."},
    {"page_help", "Help centre", "Hilfe-Center", "Centro de ayuda"},
    {"help_order_q", "How do I place an order?", "Wie platziere ich eine Order?", "¿Cómo envío una orden?"},
    {"help_order_a",
     "Choose a symbol, pick Buy or Sell, set the volume and press Place order. Stop-loss and take-profit are optional.",
     "Wählen Sie ein Symbol, dann Kaufen oder Verkaufen, legen Sie das Volumen fest und drücken Sie Order senden. "
     "Stop-Loss und Take-Profit sind optional.",
     "Elija un símbolo, Comprar o Vender, fije el volumen y pulse Enviar orden. El stop loss y el take profit son "
     "opcionales."},
    {"help_hours_q", "When is the market open?", "Wann ist der Markt geöffnet?", "¿Cuándo está abierto el mercado?"},
    {"help_hours_a", "Currency pairs trade from Monday 00:05 to Friday 23:55 server time; crypto pairs every day.",
     "Währungspaare werden von Montag 00:05 bis Freitag 23:55 Serverzeit gehandelt, Krypto-Paare täglich.",
     "Los pares de divisas se operan de lunes 00:05 a viernes 23:55 hora del servidor; los pares cripto, a diario."},
    {"help_person_q", "Need a person?", "Lieber mit einem Menschen sprechen?", "¿Prefiere hablar con una persona?"},
    {"help_person_a", "Our support answers within minutes.", "Unser Support antwortet innerhalb von Minuten.",
     "Nuestro soporte responde en minutos."},
    {"contact_support", "Contact support", "Support kontaktieren", "Contactar con soporte"},
    {"page_support", "Customer service", "Kundenservice", "Atención al cliente"},
    {"support_chat", "Chat with us", "Chatten Sie mit uns", "Chatee con nosotros"},
    {"support_chat_text", "An agent answers within minutes, around the clock on trading days.",
     "Ein Mitarbeiter antwortet innerhalb von Minuten, an Handelstagen rund um die Uhr.",
     "Un agente responde en minutos, las 24 horas en días de mercado."},
    {"support_start_chat", "Start a chat", "Chat starten", "Iniciar un chat"},
    {"support_hello", "Hello! How can we help you today?", "Hallo! Wie können wir Ihnen heute helfen?",
     "¡Hola! ¿En qué podemos ayudarle hoy?"},
    {"support_email", "E-mail", "E-Mail", "Correo electrónico"},
    {"support_email_text", "{1} · answered within one working day.", "{1} · Antwort innerhalb eines Werktags.",
     "{1} · respuesta en un día hábil."},
    {"page_deposit", "Deposit", "Einzahlen", "Depositar"},
    {"deposit_intro", "Choose an amount. Funds reach your account within a minute.",
     "Wählen Sie einen Betrag. Das Geld ist binnen einer Minute auf Ihrem Konto.",
     "Elija un importe. Los fondos llegan a su cuenta en un minuto."},
    {"deposit_amount_bonus", "{1} + {2} bonus", "{1} + {2} Bonus", "{1} + {2} de bono"},
    {"deposit_none_chosen", "No amount chosen.", "Kein Betrag gewählt.", "Ningún importe elegido."},
    {"deposit_by_card", "Deposit ${1} by card", "${1} per Karte einzahlen", "Depositar ${1} con tarjeta"},
    {"deposit_with_bonus", ", with a ${1} bonus voucher.", ", mit einem Bonusgutschein über ${1}.",
     ", con un cupón de bono de ${1}."},
    {"open_wallet", "Open my wallet", "Meine Wallet öffnen", "Abrir mi cartera"},
    {"cancel", "Cancel", "Abbrechen", "Cancelar"},
    {"close", "Close", "Schließen", "Cerrar"},
    {"page_payment", "Payment", "Zahlung", "Pago"},
    {"payment_unknown", "This payment does not exist.", "Diese Zahlung gibt es nicht.", "Este pago no existe."},
    {"payment_by", "by {1}", "per {1}", "con {1}"},
    {"pay", "Pay", "Bezahlen", "Pagar"},
    {"payment_paid", "Payment received: your account has been credited.",
     "Zahlung erhalten: Ihrem Konto wurde der Betrag gutgeschrieben.", "Pago recibido: se ha abonado en su cuenta."},
    {"payment_cancelled", "Payment cancelled: nothing was charged.", "Zahlung abgebrochen: Es wurde nichts belastet.",
     "Pago cancelado: no se cobró nada."},
    {"page_voucher_rules", "How vouchers work", "So funktionieren Gutscheine", "Cómo funcionan los cupones"},
    {"rules_credit", "Credit vouchers", "Gebührengutscheine", "Cupones de comisión"},
    {"rules_credit_text", "A voucher pays the fee of one market order. A voucher named for contracts pays only for those.",
     "Ein Gutschein bezahlt die Gebühr einer Market-Order. Ein Gutschein für bestimmte Kontrakte bezahlt nur für diese.",
     "Un cupón paga la comisión de una orden de mercado. Un cupón con contratos indicados paga solo por ellos."},
    {"rules_general_text", "It pays for any contract while it holds money.",
     "Es bezahlt für jeden Kontrakt, solange es Geld enthält.", "Paga cualquier contrato mientras tenga saldo."},
    {"rules_validity", "Validity", "Gültigkeit", "Validez"},
    {"rules_validity_text", "A voucher not used before its end date expires.",
     "Ein Gutschein, der bis zu seinem Enddatum nicht genutzt wird, verfällt.",
     "Un cupón que no se usa antes de su fecha final vence."},
    {"page_about_you", "About you", "Über Sie", "Sobre usted"},
    {"about_you_intro", "Before your first deposit we need to know a little about you.",
     "Vor Ihrer ersten Einzahlung müssen wir ein wenig über Sie wissen.",
     "Antes de su primer depósito necesitamos saber un poco sobre usted."},
    {"about_you_experience", "Trading experience", "Handelserfahrung", "Experiencia en trading"},
    {"about_you_traded", "I have traded contracts before.", "Ich habe schon mit Kontrakten gehandelt.",
     "Ya he operado con contratos."},
    {"submit", "Submit", "Absenden", "Enviar"},
    {"about_you_thanks", "Thank you: you can deposit now.", "Danke: Sie können jetzt einzahlen.",
     "Gracias: ya puede depositar."},
    {"page_news", "News", "Neuigkeiten", "Novedades"},
    // The order panel's strip gives a slide a quarter of the panel: the card's words must fit four short lines.
    {"slide_trading_week", "Trading week: gold fees from {1}", "Gold-Gebühren ab {1}", "Oro: comisión desde {1}"},
    {"slide_guide", "New here? Read the guide", "Neu hier? Lesen Sie die Anleitung", "¿Es nuevo? Lea la guía"},
    {"slide_daily_tasks", "Daily tasks: earn vouchers", "Tägliche Aufgaben: Gutscheine verdienen",
     "Tareas diarias: gane cupones"},
    {"calendar_payrolls", "Non-farm payrolls (USD)", "Beschäftigung außerhalb der Landwirtschaft (USD)",
     "Nóminas no agrícolas (USD)"},
    {"calendar_payrolls_text", "Friday 13:30 · high impact · previous 175K", "Freitag 13:30 · hohe Wirkung · zuvor 175K",
     "Viernes 13:30 · impacto alto · anterior 175K"},
    {"calendar_rates", "Interest rate decision (EUR)", "Zinsentscheid (EUR)", "Decisión de tipos de interés (EUR)"},
    {"calendar_rates_text", "Thursday 13:15 · high impact · previous 4.50%", "Donnerstag 13:15 · hohe Wirkung · zuvor 4,50 %",
     "Jueves 13:15 · impacto alto · anterior 4,50 %"},
    {"calendar_prices", "Consumer prices (GBP)", "Verbraucherpreise (GBP)", "Precios al consumo (GBP)"},
    {"calendar_prices_text", "Wednesday 07:00 · medium impact · previous 2.3%",
     "Mittwoch 07:00 · mittlere Wirkung · zuvor 2,3 %", "Miércoles 07:00 · impacto medio · anterior 2,3 %"},
    {"academy_first_order", "Your first order", "Ihre erste Order", "Su primera orden"},
    {"academy_first_order_text", "Market and pending orders, volume and what the margin is for.",
     "Market- und Pending Orders, das Volumen und wofür die Margin da ist.",
     "Órdenes de mercado y pendientes, el volumen y para qué sirve el margen."},
    {"academy_protect", "Protect a position", "Eine Position absichern", "Proteger una posición"},
    {"academy_protect_text", "Stop-loss and take-profit, set by price or by points.",
     "Stop-Loss und Take-Profit, gesetzt nach Kurs oder nach Punkten.",
     "Stop loss y take profit, fijados por precio o por puntos."},
    {"academy_chart", "Reading a chart", "Einen Chart lesen", "Leer un gráfico"},
    {"academy_chart_text", "Candles, periods and the moving average.", "Kerzen, Zeiträume und der gleitende Durchschnitt.",
     "Velas, periodos y la media móvil."},
    {"page_copy_trading", "Copy trading", "Copy-Trading", "Copy trading"},
    {"copy_follow", "Follow a master", "Einem Master folgen", "Siga a un máster"},
    {"copy_follow_text", "Pick a copy order and press Copy: the same trade opens on your account.",
     "Wählen Sie eine Order und drücken Sie Kopieren: Derselbe Trade öffnet sich auf Ihrem Konto.",
     "Elija una orden y pulse Copiar: la misma operación se abre en su cuenta."},
    {"copy_size", "Your own size", "Ihre eigene Größe", "Su propio tamaño"},
    {"copy_size_text", "You choose the volume of each copy; your margin pays for it.",
     "Sie wählen das Volumen jeder Kopie; Ihre Margin bezahlt es.",
     "Usted elige el volumen de cada copia; su margen lo paga."},
    {"copy_close", "Close any time", "Jederzeit schließen", "Cierre cuando quiera"},
    {"copy_close_text", "A copied position is yours: close it from the positions list whenever you like.",
     "Eine kopierte Position gehört Ihnen: Schließen Sie sie in der Positionsliste, wann immer Sie möchten.",
     "Una posición copiada es suya: ciérrela desde la lista de posiciones cuando quiera."},
    {"page_master", "Master trader", "Master-Trader", "Trader máster"},
    {"master_copied", "Traders copy you", "Trader kopieren Sie", "Otros traders le copian"},
    {"master_copied_text", "Every order you open is listed for others to copy.",
     "Jede Order, die Sie öffnen, steht anderen zum Kopieren bereit.",
     "Cada orden que abre aparece para que otros la copien."},
    {"master_earn", "Earn on copies", "An Kopien verdienen", "Gane con las copias"},
    {"master_earn_text", "A share of each copier's profit goes to your account.",
     "Ein Anteil am Gewinn jedes Kopierers geht auf Ihr Konto.",
     "Una parte de la ganancia de cada copiador va a su cuenta."},
    {"master_steady", "Keep it steady", "Bleiben Sie beständig", "Mantenga la constancia"},
    {"master_steady_text", "Orders with a stop-loss are copied most.", "Orders mit Stop-Loss werden am meisten kopiert.",
     "Las órdenes con stop loss son las más copiadas."},
    {"page_trading_week", "Trading week", "Trading-Woche", "Semana de trading"},
    {"week_gold_fees", "Gold fees from {1}", "Gold-Gebühren ab {1}", "Comisiones del oro desde {1}"},
    {"week_gold_fees_text", "The smallest XAUUSD order pays a fee of {1}.",
     "Die kleinste XAUUSD-Order zahlt eine Gebühr von {1}.", "La orden de XAUUSD más pequeña paga una comisión de {1}."},
    {"trade_now", "Trade now", "Jetzt handeln", "Operar ahora"},
    {"benefit_check_in", "Check in every day", "Täglich einchecken", "Regístrese cada día"},
    {"benefit_check_in_text", "Seven days in a row give a $5 voucher.", "Sieben Tage in Folge bringen einen $5-Gutschein.",
     "Siete días seguidos dan un cupón de $5."},
    {"deposit_now", "Deposit now", "Jetzt einzahlen", "Depositar ahora"},
    {"welcome_back", "Welcome back!", "Willkommen zurück!", "¡Bienvenido de nuevo!"},
    {"welfare_gift_waits", "A daily gift waits for you", "Ein tägliches Geschenk wartet auf Sie",
     "Le espera un regalo diario"},
    {"welfare_gift_open", "Open it from the pop-up.", "Öffnen Sie es im Pop-up.", "Ábralo desde la ventana emergente."},
    {"welfare_tasks_text", "Finish tasks to earn vouchers.", "Erledigen Sie Aufgaben und verdienen Sie Gutscheine.",
     "Complete tareas para ganar cupones."},
    {"open_tasks", "Open tasks", "Aufgaben öffnen", "Abrir tareas"},
    {"welfare_newcomer", "Newcomer tasks", "Einsteigeraufgaben", "Tareas de novato"},
    {"welfare_newcomer_text", "Complete your profile, place a first trade and deposit to earn up to $17.",
     "Vervollständigen Sie Ihr Profil, platzieren Sie einen ersten Trade und zahlen Sie ein: bis zu $17.",
     "Complete su perfil, haga una primera operación y deposite para ganar hasta $17."},
    {"welfare_levels", "Member levels", "Mitgliedsstufen", "Niveles de miembro"},
    {"welfare_levels_text", "Trade more to reach the next level: lower fees and bigger vouchers.",
     "Handeln Sie mehr für die nächste Stufe: niedrigere Gebühren und größere Gutscheine.",
     "Opere más para llegar al siguiente nivel: comisiones más bajas y cupones mayores."},
    {"page_sign_in", "Sign in", "Anmelden", "Iniciar sesión"},
    {"auth_continue", "Continue with your {1} account.", "Weiter mit Ihrem {1}-Konto.", "Continúe con su cuenta de {1}."},
    {"auth_sign_in_with", "Sign in with {1}", "Mit {1} anmelden", "Iniciar sesión con {1}"},
    {"auth_signing_in", "Signing in as {1}…", "Anmeldung als {1}…", "Iniciando sesión como {1}…"},
    {"network_error", "Network Error", "Netzwerkfehler", "Error de red"},
    {"provider_sign_in", "{1} sign-in", "{1}-Anmeldung", "Inicio de sesión con {1}"},
    {"provider_wants_email", "Dravik Speed wants to know your e-mail address.",
     "Dravik Speed möchte Ihre E-Mail-Adresse erfahren.", "Dravik Speed quiere saber su dirección de correo electrónico."},
    {"allow", "Allow", "Erlauben", "Permitir"},
    {"deny", "Deny", "Ablehnen", "Denegar"},
    {"page_withdraw", "Withdraw", "Auszahlen", "Retirar"},
    {"withdraw_text", "Withdrawals reach the card you deposited with within one working day.",
     "Auszahlungen erreichen die Karte, mit der Sie eingezahlt haben, innerhalb eines Werktags.",
     "Los retiros llegan a la tarjeta con la que depositó en un día hábil."},
    {"withdraw_available", "Available to withdraw: the free margin of your account.",
     "Auszahlbar: die freie Margin Ihres Kontos.", "Disponible para retirar: el margen libre de su cuenta."},
    {"done", "Done", "Fertig", "Listo"},
    {"page_vip", "VIP club", "VIP-Club", "Club VIP"},
    {"vip_silver", "Silver", "Silber", "Plata"},
    {"vip_silver_text", "From $1,000 traded a month: 10% off fees.", "Ab $1.000 Handelsvolumen im Monat: 10 % weniger Gebühren.",
     "Desde $1.000 operados al mes: 10 % menos de comisiones."},
    {"vip_gold", "Gold", "Gold", "Oro"},
    {"vip_gold_text", "From $10,000 traded a month: 20% off fees and a personal manager.",
     "Ab $10.000 Handelsvolumen im Monat: 20 % weniger Gebühren und ein persönlicher Betreuer.",
     "Desde $10.000 operados al mes: 20 % menos de comisiones y un gestor personal."},
    {"page_asset_protection", "Asset protection", "Vermögensschutz", "Protección de activos"},
    {"asset_segregated", "Segregated accounts", "Getrennte Konten", "Cuentas segregadas"},
    {"asset_segregated_text", "Client money is held apart from the company's own, at tier-one banks.",
     "Kundengelder werden getrennt vom Firmenvermögen bei erstklassigen Banken verwahrt.",
     "El dinero de los clientes se guarda aparte del de la empresa, en bancos de primer nivel."},
    {"asset_negative", "Negative balance protection", "Schutz vor negativem Saldo", "Protección de saldo negativo"},
    {"asset_negative_text", "A fast market never takes your account below zero.",
     "Auch ein schneller Markt bringt Ihr Konto nie unter null.",
     "Un mercado rápido nunca deja su cuenta por debajo de cero."},
    {"page_feedback", "Feedback", "Feedback", "Opiniones"},
    {"feedback_text", "Tell us what to make better.", "Sagen Sie uns, was wir besser machen können.",
     "Díganos qué podemos mejorar."},
    {"send", "Send", "Senden", "Enviar"},
    {"page_reset", "Reset your password", "Passwort zurücksetzen", "Restablecer la contraseña"},
    {"reset_text", "Enter the e-mail address of your account; we send you a link.",
     "Geben Sie die E-Mail-Adresse Ihres Kontos ein; wir senden Ihnen einen Link.",
     "Introduzca la dirección de correo electrónico de su cuenta; le enviaremos un enlace."},
    {"email_placeholder", "e-mail", "E-Mail", "correo electrónico"},
    {"page_how_to_trade", "How to trade", "So handeln Sie", "Cómo operar"},
    {"how_choose", "1. Choose an instrument", "1. Instrument wählen", "1. Elija un instrumento"},
    {"how_choose_text", "Pick a symbol in the list or search for it; the chart and the order panel follow it.",
     "Wählen Sie ein Symbol in der Liste oder suchen Sie es; Chart und Orderfeld folgen ihm.",
     "Elija un símbolo en la lista o búsquelo; el gráfico y el panel de órdenes lo siguen."},
    {"how_size", "2. Set the volume", "2. Volumen festlegen", "2. Fije el volumen"},
    {"how_size_text", "The panel shows the margin the order holds and what one point of it is worth.",
     "Das Feld zeigt die Margin, die die Order bindet, und was ein Punkt wert ist.",
     "El panel muestra el margen que retiene la orden y lo que vale un punto."},
    {"how_protect", "3. Protect it", "3. Absichern", "3. Protéjala"},
    {"how_protect_text", "Set a stop-loss and a take-profit by price, by points or by amount.",
     "Setzen Sie Stop-Loss und Take-Profit nach Kurs, nach Punkten oder nach Betrag.",
     "Fije un stop loss y un take profit por precio, por puntos o por importe."},
    {"how_place", "4. Place it", "4. Senden", "4. Envíela"},
    {"how_place_text", "Buy or sell at the market, or leave a pending order at your price.",
     "Kaufen oder verkaufen Sie zum Marktkurs oder hinterlegen Sie eine Pending Order zu Ihrem Kurs.",
     "Compre o venda a mercado, o deje una orden pendiente a su precio."},
    {"page_quick_rules", "Quick trade rules", "Regeln für den Schnellhandel", "Reglas del trading rápido"},
    {"quick_rules_stake", "A fixed amount", "Ein fester Betrag", "Un importe fijo"},
    {"quick_rules_stake_text",
     "Choose up or down and an amount: the amount is all a quick trade can lose, and it is taken when you order.",
     "Wählen Sie Steigt oder Fällt und einen Betrag: Mehr als diesen Betrag kann ein Schnellhandel nicht verlieren; "
     "er wird bei der Order abgebucht.",
     "Elija Sube o Baja y un importe: es todo lo que puede perder una operación rápida, y se cobra al enviarla."},
    {"quick_rules_levels", "Two levels", "Zwei Niveaus", "Dos niveles"},
    {"quick_rules_levels_text",
     "At its take-profit level the trade pays your amount back with the product's payout on top; at its stop-loss "
     "level the amount is lost.",
     "Am Take-Profit-Niveau zahlt der Trade Ihren Betrag zurück, dazu die Auszahlung des Produkts; am "
     "Stop-Loss-Niveau ist der Betrag verloren.",
     "En su nivel de take profit la operación devuelve su importe más el pago del producto; en su nivel de stop loss "
     "el importe se pierde."},
    {"quick_rules_expiry", "{1} minutes at most", "Höchstens {1} Minuten", "{1} minutos como máximo"},
    {"quick_rules_expiry_text",
     "A trade that reaches neither level closes after {1} minutes: ahead, it pays as at take-profit; behind, as at "
     "stop-loss; unchanged, your amount comes back.",
     "Ein Trade, der kein Niveau erreicht, schließt nach {1} Minuten: im Plus wie bei Take-Profit, im Minus wie bei "
     "Stop-Loss, unverändert kommt Ihr Betrag zurück.",
     "Una operación que no alcanza ningún nivel se cierra a los {1} minutos: a favor, paga como en take profit; en "
     "contra, como en stop loss; sin cambios, recupera su importe."},
    {"quick_rules_demo", "Practise first", "Erst üben", "Practique primero"},
    {"quick_rules_demo_text", "The demo account trades the same way with demo funds you can top up.",
     "Das Demokonto handelt genauso, mit Demoguthaben, das Sie aufladen können.",
     "La cuenta demo opera igual, con fondos demo que puede recargar."},
    {"page_check_in_rules", "Check-in rules", "Check-in-Regeln", "Reglas del registro"},
    {"check_in_rules_daily", "Check in once a day: the day's credit comes as a voucher in your wallet.",
     "Checken Sie einmal am Tag ein: Das Guthaben des Tages kommt als Gutschein in Ihre Wallet.",
     "Regístrese una vez al día: el crédito del día llega como cupón a su cartera."},
    {"check_in_rules_streak", "Seven days in a row give a $5 voucher; after the seventh day a new week begins.",
     "Sieben Tage in Folge bringen einen $5-Gutschein; nach dem siebten Tag beginnt eine neue Woche.",
     "Siete días seguidos dan un cupón de $5; tras el séptimo día empieza una semana nueva."},
    {"check_in_rules_missed",
     "A day you missed can be made up the next day by answering a question; it then pays its credit too.",
     "Einen verpassten Tag können Sie am Folgetag mit der Antwort auf eine Frage nachholen; er bringt dann auch sein "
     "Guthaben.",
     "Un día perdido se puede recuperar al día siguiente respondiendo una pregunta; entonces también paga su crédito."},
};

using Table = std::map<std::string_view, const Entry*, std::less<>>;

// Index of the list by id, for Tr. The keys are views of the id literals and the mapped pointers
// lead into kTexts itself, so the index copies no text and what it refers to stays valid until the
// program ends.
const Table& ById() {
  // A function-local static is initialised once, by the first call, and C++ makes other threads
  // wait for that to finish. Since the table is const from then on, any number of threads can
  // search it without a lock.
  static const Table table = [] {
    Table t;
    // The loop variable has to be a reference: its address is stored, and with a copy each pointer
    // would lead to a loop variable that is gone after the loop. emplace leaves an existing key
    // alone, so of two rows with one id the earlier stays and the later can't be reached through
    // Tr.
    for (const Entry& e : kTexts) t.emplace(e.id, &e);
    return t;
  }();
  return table;
}

// Index of the list by the complete English wording, for the exact lookup in Localize. Unlike ids,
// English wordings do repeat in the list, so this table can have fewer entries than there are
// rows. Rows with placeholders are in it as well, under their raw text with the braces, which a
// filled text doesn't equal; those are found through Templates.
const Table& ByEnglish() {
  static const Table table = [] {
    Table t;
    // For a repeated English wording the first row decides the translation. "Economic calendar"
    // stands under entry_calendar with the German "Kalender" and further down under page_calendar
    // with "Wirtschaftskalender", so Localize gives "Kalender" for it. A caller that needs the
    // longer word has to ask Tr for page_calendar. Moving rows around in the list can therefore
    // change what Localize returns.
    for (const Entry& e : kTexts) t.emplace(e.en, &e);
    return t;
  }();
  return table;
}

// The texts with values, for finding them again by their English.
const std::vector<const Entry*>& Templates() {
  // Keeps the order of the list, and that order matters: Localize takes the first row that fits
  // and looks no further. "Trading week: gold fees from {1}" is the English of both
  // banner_trading_week and slide_trading_week, so a filled text of that form gets the banner's
  // wording. The shorter one for the slide is reached only by its id.
  static const std::vector<const Entry*> list = [] {
    std::vector<const Entry*> l;
    // Looking for {1} is enough as long as numbering starts there. A text whose only placeholder
    // was {2} would be left out of this list, and Localize could then not recognise it once
    // filled.
    for (const Entry& e : kTexts)
      if (std::string_view(e.en).find("{1}") != std::string_view::npos) l.push_back(&e);
    return l;
  }();
  return list;
}

// Picks one wording of a row. English is the fallback at the end of the chain, so a Lang value
// without a branch of its own shows English and not an empty text. The result points into the
// constant list and needs no freeing.
const char* In(Lang lang, const Entry& e) { return lang == Lang::De ? e.de : lang == Lang::Es ? e.es : e.en; }

// Copies the text and replaces {1} to {9} by the values, {1} being the first. Values are appended
// as they are and not searched again, so braces inside a value stay as plain characters. Working
// byte by byte does no harm to accented letters: in UTF-8 no byte of a multi-byte character equals
// a brace or a digit. Numbers keep the form in which they came; a decimal point is not turned into
// a comma for German or Spanish.
std::string Fill(std::string_view text, const std::vector<std::string>& values) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length test comes before the two characters after the brace are read. It still admits a
    // placeholder at the very end: in "by {1}" the brace is at index 3 and the length is 6, and 3
    // + 2 is less than 6. Only one digit from 1 to 9 counts, so "{0}" and "{10}" are copied as
    // ordinary text, and no text can carry more than nine different values.
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' && text[i + 1] >= '1' && text[i + 1] <= '9') {
      // Turns the digit into an index into the values: '1' gives 0 and '9' gives 8. The test above
      // has already excluded anything below '1', so the subtraction can't go negative before the
      // cast to an unsigned type.
      const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
      // A placeholder beyond the end of the values adds nothing, and the marker itself is skipped
      // as well. With the single value "7", "Position {1} {2} closed" becomes "Position 7
      // closed", with both spaces left standing. Surplus values are ignored in the same way,
      // without a message.
      if (n < values.size()) out += values[n];
      // Goes to the closing brace; the loop's own step then passes it. In "by {1}" the index moves
      // from 3 to 5 here and to 6 by the loop, which is the end of the text.
      i += 2;
    } else {
      // Takes ordinary characters, and also a brace that doesn't open a valid placeholder. The "$"
      // in "${1}" comes through here too, which puts it directly in front of the value.
      out += text[i];
    }
  }
  return out;
}

// The values of `text` when it is the template's English with values put in, in the order of
// their placeholders; false when it is not. A value takes the least it can before the next piece.
bool Match(std::string_view pattern, std::string_view text, std::vector<std::string>* values) {
  // Collected in the order in which the pattern names them and sorted into place by number at the
  // end. Being local, it also keeps a half-finished attempt away from the caller: *values is
  // written only once the whole text has matched.
  std::vector<std::pair<int, std::string>> found;  // placeholder number, value
  // Positions in the pattern and in the text. At the top of the loop, everything before p has been
  // matched against everything before t, and neither ever moves back. If the first place where a
  // piece fits leads to a dead end later on, no second place is tried and the match fails.
  std::size_t p = 0, t = 0;
  while (p < pattern.size()) {
    // Any single character between the braces counts as a placeholder here, where Fill insists on
    // 1 to 9. A number outside the range does no damage, because the final loop checks it before
    // using it as an index.
    const bool placeholder = pattern[p] == '{' && p + 2 < pattern.size() && pattern[p + 2] == '}';
    if (!placeholder) {
      // Plain characters must agree exactly, capitals and punctuation included. The length test
      // has to come first, because the text may run out while the pattern still has characters to
      // go.
      if (t >= text.size() || text[t] != pattern[p]) return false;
      ++p, ++t;
      continue;
    }
    // Zero-based like the index in Fill: '1' gives 0. It is kept signed because a character below
    // '1' gives a negative number, which is filtered out when the values are put in place.
    const int n = pattern[p + 1] - '1';
    // From here on p is the start of the plain piece behind the placeholder. That piece is only
    // used to find where the value ends; it isn't consumed, so the next rounds of the loop compare
    // it once more, character by character, and move both positions past it.
    p += 3;
    // The next opening brace is taken as the start of the next placeholder and so ends the plain
    // piece. npos means that this was the last placeholder and that the rest of the pattern is
    // plain text.
    const std::size_t next = pattern.find('{', p);
    // The piece that marks the end of the value. In "{1} ask {2} reached your alert at {3}." p is
    // 3 after the first placeholder and the next brace is at 8, so the piece is the five
    // characters " ask ", both spaces included. The npos case is treated apart because subtracting
    // p from npos would not express "to the end".
    const std::string_view literal = pattern.substr(p, next == std::string_view::npos ? std::string_view::npos : next - p);
    std::size_t end;
    // Nothing follows the placeholder directly, so the value takes the whole rest. For "Gold fees
    // from {1}" and the text "Gold fees from $0.70", t is 15 and the length 20, which leaves
    // "$0.70". Two placeholders side by side in a pattern would never match: the first takes
    // everything, and the second then fails as empty. Keep at least one character between them.
    if (literal.empty()) {
      end = text.size();
    } else if (next == std::string_view::npos) {
      // The last piece ends the text.
      if (text.size() < t + literal.size() || text.substr(text.size() - literal.size()) != literal) return false;
      // Measured from the end of the text and not searched for from t, since the piece may occur
      // inside the value. With "reached your alert at {3}." and a text ending in "at 2040.1.", a
      // search for "." would stop at the decimal point and the match would fail; counted from the
      // end, the value is "2040.1". The length test above makes sure the piece doesn't overlap
      // what has been matched already, so end is not less than t.
      end = text.size() - literal.size();
    } else {
      // Between two placeholders the first occurrence of the piece ends the value. In "Position
      // {1} {2} closed by {3}" the piece behind {1} is one space, so the first value can't contain
      // a space. The second runs up to " closed by " and may: "Position 7 Euro / US Dollar closed
      // by stop-loss" gives "7", "Euro / US Dollar" and "stop-loss".
      end = text.find(literal, t);
      // Without the piece this text can't come from the pattern, and Localize goes on to the next
      // row.
      if (end == std::string_view::npos) return false;
    }
    // Requiring a character also means that a text which was filled with an empty value isn't
    // recognised; Localize then returns it as it is.
    if (end == t) return false;  // a value is never empty
    // The value is copied into a string of its own, because Localize goes on to replace each value
    // by its translation.
    found.emplace_back(n, std::string(text.substr(t, end - t)));
    // The text position now stands on the first character of the plain piece, where p already
    // stands in the pattern.
    t = end;
  }
  // Decides for a pattern without placeholders, where "Pay" would otherwise pass as a match for
  // "Payment". If the pattern ends in a placeholder, or in plain text after one, the steps above
  // have already tied it to the end of the text.
  if (t != text.size()) return false;
  // Sized by how many placeholders were found, and cleared of whatever an earlier match left in
  // it. This is why the numbers must have no gaps: a pattern with only {1} and {3} would get two
  // slots, and the third value would have nowhere to go.
  values->assign(found.size(), std::string());
  // Sorts the values by placeholder number, so that they fit Fill whatever order the English names
  // them in. A number outside the slots is passed over. If a pattern used one number twice, the
  // value found last would stay.
  for (const auto& [n, value] : found)
    if (n >= 0 && static_cast<std::size_t>(n) < values->size()) (*values)[static_cast<std::size_t>(n)] = value;
  return true;
}

}  // namespace

// Reads only the language part of a code and ignores the region. "de", "DE_at" and "de-CH" give
// German and "es-MX" gives Spanish. "deu" gives English because its third character is no
// separator, and so do an empty code, a single letter and any language without texts here. There
// is no error result: a caller can't tell a request for English from a code that wasn't
// understood.
Lang LangOf(std::string_view code) {
  // The order of the tests guards the reads: below two characters nothing is indexed, and code[2]
  // is looked at only when there is a third. A third character other than "-" or "_" means a
  // longer word that merely starts with the same letters, which must not count as the language.
  if (code.size() < 2 || (code.size() > 2 && code[2] != '-' && code[2] != '_')) return Lang::En;
  // Lowers only A to Z, by arithmetic. std::tolower would depend on the process's locale and is
  // undefined for negative char values, which bytes outside ASCII can be.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const std::string language{lower(code[0]), lower(code[1])};
  if (language == "de") return Lang::De;
  if (language == "es") return Lang::Es;
  return Lang::En;
}

// Takes the language from the call itself, so each request can be answered in its own language
// without any state being kept here. A request that is no object, lacks "language" or has
// something other than a string there is answered in English and not refused.
Lang LangOfCall(const Json::Value& request) {
  // isObject has to be asked first, as JsonCpp doesn't allow a member lookup by name on a value
  // such as an array or a string. On a const value the lookup adds nothing: a missing member reads
  // as null, which isn't a string and so ends in English as well.
  if (!request.isObject() || !request["language"].isString()) return Lang::En;
  // asString returns a temporary, and the view that LangOf receives points into it. That holds
  // because the temporary lives until the end of the whole statement and LangOf returns a plain
  // enum value, keeping nothing of the view.
  return LangOf(request["language"].asString());
}

// The way back from a Lang to a full code with a region. LangOf reads each of these three codes as
// the same Lang again, so a code handed out here can come back in a request unchanged. Keep the
// two functions in step when a language is added.
const char* CodeOf(Lang lang) { return lang == Lang::De ? "de-DE" : lang == Lang::Es ? "es-ES" : "en-US"; }

// The direct way to a text, for callers that know its id. The values belong to {1}, {2} and so on
// in the order given and are inserted untouched: unlike Localize, this doesn't translate them. A
// value that is itself a word of the list needs its own Tr call first. For German, Tr of
// "group_metals" gives "Metalle", which can then be passed as the third value of
// "product_description".
std::string Tr(Lang lang, std::string_view id, std::initializer_list<std::string> values) {
  const Table& table = ById();
  const auto it = table.find(id);
  // An unknown id comes back as it is and the values are dropped. A mistyped id therefore shows up
  // on screen as something like "order_placd", with no exception and no empty text.
  if (it == table.end()) return std::string(id);
  // English goes through Fill too, since its wording carries the same placeholders. The values are
  // copied into a vector because Fill shares that type with Localize, which gets its values from
  // Match.
  return Fill(In(lang, *it->second), std::vector<std::string>(values));
}

// Translates a text that already exists in finished English, when its id is no longer at hand. The
// exact lookup comes first as it is the cheap one, a search in a sorted map; only after a miss are
// the rows with placeholders tried one by one. A text that fits nothing, such as a symbol or a
// number, comes back unchanged, so this can be called on mixed content. Tr is the better choice
// where the id is known, as it can't land on another row with the same English.
std::string Localize(Lang lang, const std::string& english) {
  // English needs no search, as the input is the answer already. The empty text is sent back here
  // too, sparing it a pass through all the templates that it could not match.
  if (lang == Lang::En || english.empty()) return english;
  const Table& table = ByEnglish();
  // A hit is returned without Fill, because a text that equals a row's English has no values to
  // put in. The comparison is exact: "Stop-loss", "stop-loss" and "Stop loss" are three different
  // rows, and a text with one space too many misses all of them.
  if (const auto it = table.find(english); it != table.end()) return In(lang, *it->second);
  // Shared by all attempts in the loop, which is fine because Match leaves it alone when it fails
  // and overwrites it completely when it succeeds. The recursive calls below have their own.
  std::vector<std::string> values;
  // Goes through the rows in list order and stops at the first fit. Of two patterns that could
  // take the same text, the more specific one must therefore stand earlier in the list.
  for (const Entry* e : Templates()) {
    if (!Match(e->en, english, &values)) continue;
    // Values can be texts of the list themselves. "Pending order 12 failed: Insufficient free
    // margin" gives "12", which nothing matches and which stays, and "Insufficient free margin",
    // which has its own row; the German becomes "Pending Order 12 fehlgeschlagen: Freie Margin
    // reicht nicht aus". The recursion ends because a template has some fixed text besides its
    // placeholders, so a value is shorter than the text it came from. A row whose English was
    // nothing but "{1}" would break this and recurse without end.
    for (std::string& v : values) v = Localize(lang, v);
    // The values now stand in the order of their numbers, so the other language may place them
    // differently from the English. The German of "Position {1} {2} closed by {3}" is "Position
    // {1} {2} durch {3} geschlossen": with "7", "Kauf" and "Stop-Loss" it gives "Position 7 Kauf
    // durch Stop-Loss geschlossen".
    return Fill(In(lang, *e), values);
  }
  // Reached only after each template has been tried, which makes a text without a translation the
  // slowest case. In a filled text this cost comes up again for each value that isn't in the list,
  // numbers and symbols included.
  return english;
}

}  // namespace broker
