#pragma once

// Qt's own texts (standard buttons, file dialogs, context menus) in Brazilian Portuguese, like the rest of
// the station. Installed once by every program that shows a window, after its application object exists.
// False (traced) when Qt's translations are not installed: the texts then stay in English.
bool CarregaTraducoesQt();
