# Run by the install: puts the Send To desktop entry, already written beside the programs, among the user's
# applications. The entry is optional, so a folder the user cannot write leaves it out with a warning instead
# of failing the install.
set(entrada "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/ordalis-enviar.desktop")
set(aplicacoes "$ENV{XDG_DATA_HOME}")
if(NOT aplicacoes)
  set(aplicacoes "$ENV{HOME}/.local/share")
endif()
set(aplicacoes "${aplicacoes}/applications")
execute_process(COMMAND "${CMAKE_COMMAND}" -E make_directory "${aplicacoes}"
  RESULT_VARIABLE falha ERROR_VARIABLE erro)
if(NOT falha)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E copy "${entrada}" "${aplicacoes}/"
    RESULT_VARIABLE falha ERROR_VARIABLE erro)
endif()
if(falha)
  string(STRIP "${erro}" erro)
  message(WARNING "A entrada \"Enviar Documento - ORDALIS\" não foi posta entre os aplicativos do usuário "
    "(${aplicacoes}): ${erro}\nOs programas foram instalados; o gerenciador de arquivos só não oferece a entrada, "
    "que está em ${entrada}.")
else()
  message(STATUS "Installing: ${aplicacoes}/ordalis-enviar.desktop")
endif()
