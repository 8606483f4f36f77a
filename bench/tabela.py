#!/usr/bin/env python3
"""Reads the PAR/RODADA lines of the benchmarks (bench/Rodadas.h) from standard input and prints one table."""
import statistics
import sys

pares, rodadas = {}, {}
for linha in sys.stdin:
    campos = linha.rstrip("\n").split("\t")
    if campos[0] == "PAR" and len(campos) == 6:
        pares[campos[1]] = campos[2:]
        rodadas.setdefault(campos[1], [])
    elif campos[0] == "RODADA" and len(campos) == 4:
        ref = None if campos[3] == "-" else float(campos[3])
        rodadas.setdefault(campos[1], []).append((float(campos[2]), ref))


def resumo(valores):
    return f"{min(valores):.4g} / {statistics.median(valores):.4g} / {max(valores):.4g}"


def atinge(meta, valor):
    if meta == "-":  # a figure reported without a goal
        return True
    tipo, op, limite = meta.split()
    limite = float(limite)
    return {"<=": valor <= limite, ">=": valor >= limite, "<": valor < limite, ">": valor > limite}[op]


linhas = [("par", "medida (mín / mediana / máx)", "referência (mín / mediana / máx)", "razão", "meta", "")]
falhou = False
for pid, (medida, referencia, meta, unidade) in pares.items():
    rs = rodadas.get(pid, [])
    if not rs:
        linhas.append((pid, medida, referencia, "sem rodadas", meta, "NÃO ATINGIDA"))
        falhou = True
        continue
    valores = [m for m, _ in rs]
    refs = [r for _, r in rs if r is not None]
    razoes = [m / r for m, r in rs if r]
    razao = f"{statistics.median(razoes):.2f} ({min(razoes):.2f}-{max(razoes):.2f})" if razoes else "-"
    obtido = statistics.median(razoes) if meta.startswith("razão") else statistics.median(valores)
    ok = atinge(meta, obtido)
    falhou |= not ok
    linhas.append((f"{pid} [{len(rs)} rodadas]", f"{medida}: {resumo(valores)} {unidade}",
                   f"{referencia}: {resumo(refs)} {unidade}" if refs else referencia, razao, meta,
                   "-" if meta == "-" else "atingida" if ok else "NÃO ATINGIDA"))

larguras = [max(len(l[i]) for l in linhas) for i in range(6)]
for l in linhas:
    print("  ".join(c.ljust(w) for c, w in zip(l, larguras)).rstrip())
sys.exit(1 if falhou else 0)
