#!/usr/bin/env bash
# Writes sample files with KV3DS::MeshTo3DS under Wine and reads them back with two readers
# that no one here wrote, lib3ds and Assimp. Every object must arrive with the points, faces,
# geometry, colour and transparency of the mesh that was handed over.
#   foreign_readers.sh <wine-run> <kvlib_samples.exe> <lib3ds_probe.c> <work folder>
set -u
runner=$1 exe=$2 probe_src=$3 out=$4
status=0
fail() { echo "FAIL: $*"; status=1; }

rm -rf "$out" && mkdir -p "$out" || exit 1
out=$(cd "$out" && pwd)
gcc -O1 -Wall "$probe_src" -l3ds -lm -o "$out/lib3ds_probe" || { echo "FAIL: cannot build the lib3ds probe"; exit 1; }

winout="Z:${out//\//\\}"
if ! "$runner" "$exe" "$winout"; then
  echo "FAIL: kvlib_samples did not write the sample files"
  exit 1
fi

# check <file> <reader> <observed>: observed lines are
#   <object name> <points or -1> <faces> <r> <g> <b> <transparency %> <corner sum>
# in file order. Objects are matched to the meshes of expected.txt in order (the writer keeps
# the list order; a split mesh gives consecutive objects whose faces add up to the mesh's).
check() {
  local file=$1 reader=$2 observed=$3
  awk -v file="$file" -v reader="$reader" '
    function abs(x) { return x < 0 ? -x : x }
    function bad(msg) { print "FAIL: " reader " " file ": " msg; failed = 1 }
    FNR == NR {
      if ($1 != file) next
      n = ++meshes
      pts[n] = $5; tri[n] = $7; r[n] = $9; g[n] = $10; b[n] = $11; a = $13; sum[n] = $15
      # opacity in alpha: 255 opaque, 0 (the default white) opaque too
      pct[n] = (a == 0) ? 0 : int(((255 - a) * 100) / 255 + 0.5)
      next
    }
    {
      objects++
      m = cur ? cur : (cur = 1)
      if (m > meshes) { bad("object " $1 " beyond the " meshes " meshes handed over"); next }
      if ($2 > 65535 || $3 > 65535) bad("object " $1 " holds " $2 " points and " $3 " faces")
      if ($3 < 1) bad("object " $1 " has no face")
      if ($4 != r[m] || $5 != g[m] || $6 != b[m])
        bad(sprintf("object %s (mesh %d) colour %d %d %d, expected %d %d %d", $1, m, $4, $5, $6, r[m], g[m], b[m]))
      if ($7 != pct[m]) bad(sprintf("object %s (mesh %d) transparency %d%%, expected %d%%", $1, m, $7, pct[m]))
      nobj[m]++; npts[m] += $2; nfac[m] += $3; nsum[m] += $8
      if (nfac[m] == tri[m]) cur = m + 1
      else if (nfac[m] > tri[m]) bad(sprintf("mesh %d: objects hold %d faces, %d handed over", m, nfac[m], tri[m]))
    }
    END {
      if (objects == 0) bad("no object read")
      for (m = 1; m <= meshes; m++) {
        need = (pts[m] > tri[m] ? pts[m] : tri[m])
        minobj = int((need + 65534) / 65535)
        if (nfac[m] != tri[m]) bad(sprintf("mesh %d: %d faces read, %d handed over", m, nfac[m], tri[m]))
        if (nobj[m] < minobj || (minobj == 1 && nobj[m] != 1))
          bad(sprintf("mesh %d: %d objects, expected %s%d", m, nobj[m], minobj > 1 ? "at least " : "", minobj))
        if (npts[m] >= 0 && nobj[m] == 1 && npts[m] != pts[m]) bad(sprintf("mesh %d: %d points read, %d handed over", m, npts[m], pts[m]))
        if (npts[m] >= 0 && nobj[m] > 1 && npts[m] < pts[m]) bad(sprintf("mesh %d: only %d points read of %d", m, npts[m], pts[m]))
        if (abs(nsum[m] - sum[m]) > 1e-6 * (abs(sum[m]) + 1))
          bad(sprintf("mesh %d: geometry differs (corner sum %.6f, expected %.6f)", m, nsum[m], sum[m]))
        printf "read by %s, %s mesh %d: %d object(s), %s points, %d faces, expected colour %d %d %d, %d%%\n", reader, file, m, nobj[m], npts[m] < 0 ? "-" : npts[m], nfac[m], r[m], g[m], b[m], pct[m]
      }
      exit failed
    }' "$out/expected.txt" "$observed" || status=1
}

for f in a.3ds b.3ds; do
  path="$out/$f"
  [ -s "$path" ] || { fail "$f was not written"; continue; }

  # lib3ds
  if ! "$out/lib3ds_probe" "$path" >"$out/$f.lib3ds.txt"; then
    fail "lib3ds cannot read $f"
  else
    awk '{ print $2, $4, $6, $10, $11, $12, $14, $16 }' "$out/$f.lib3ds.txt" >"$out/$f.lib3ds.obs"
    awk -v f="$f" '{ if (length($2) > 10) { print "FAIL: lib3ds " f ": object name " $2 " longer than 10"; e = 1 }
                    if (seen[tolower($2)]++) { print "FAIL: lib3ds " f ": object name " $2 " twice"; e = 1 } }
                  END { exit e }' "$out/$f.lib3ds.txt" || status=1
    check "$f" lib3ds "$out/$f.lib3ds.obs"
  fi

  # Assimp: `assimp info` for the mesh list, `assimp dump` for colours, opacity and geometry.
  if ! assimp info "$path" >"$out/$f.info.txt" 2>&1; then
    fail "assimp info cannot read $f"
    continue
  fi
  if ! assimp dump "$path" "$out/$f.assxml" >"$out/$f.dump.log" 2>&1; then
    fail "assimp dump cannot read $f"
    continue
  fi
  awk '
    /<Material>/ { mat++ }
    /<MatProperty key="\$clr.diffuse"/ { want = "diffuse"; next }
    /<MatProperty key="\$mat.opacity"/ { want = "opacity"; next }
    want != "" && /type=/ { next }
    want == "diffuse" && NF >= 3 { dr[mat] = int($1 * 255 + 0.5); dg[mat] = int($2 * 255 + 0.5); db[mat] = int($3 * 255 + 0.5); want = ""; next }
    want == "opacity" && NF >= 1 { op[mat] = $1; want = ""; next }
    /<Mesh / { match($0, /material_index="[0-9]+"/); mi = substr($0, RSTART + 16, RLENGTH - 17) + 1
               nf = 0; np = 0; delete idx; delete px; delete py; delete pz; next }
    /<Face num=/ { inface = 1; next }
    inface { for (i = 1; i <= NF; i++) idx[nidx++] = $i; inface = 0; nf++; next }
    /<Positions / { inpos = 1; next }
    /<\/Positions>/ { inpos = 0; next }
    inpos && NF == 3 { px[np] = $1; py[np] = $2; pz[np] = $3; np++; next }
    /<\/Mesh>/ {
      s = 0
      for (i = 0; i < nidx; i++) { v = idx[i]; s += px[v] + 2 * py[v] + 3 * pz[v] }
      nidx = 0; meshno++
      t = int((1 - op[mi]) * 100 + 0.5)
      printf "assimp_mesh_%d -1 %d %d %d %d %d %.6f\n", meshno - 1, nf, dr[mi], dg[mi], db[mi], t, s
    }' "$out/$f.assxml" >"$out/$f.assimp.obs"
  # `assimp info` must list as many meshes, with the same faces, as the dump.
  info_faces=$(awk '/^ +[0-9]+ \([0-9]+\): \[/ { split($0, p, "/"); gsub(/[^0-9]/, "", p[3]); printf "%s ", p[3] }' "$out/$f.info.txt")
  dump_faces=$(awk '{ printf "%s ", $3 }' "$out/$f.assimp.obs")
  [ "$info_faces" = "$dump_faces" ] || fail "assimp $f: info lists faces [$info_faces], dump [$dump_faces]"
  check "$f" assimp "$out/$f.assimp.obs"
done

if [ $status -ne 0 ]; then
  echo "Foreign readers disagree with what was handed over (files kept in $out)."
else
  echo "PASS: lib3ds and Assimp read every object as handed over."
fi
exit $status
