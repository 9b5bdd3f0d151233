/* Prints what lib3ds reads from a 3D Studio file, one line per object:
 *   object <name> points <n> faces <n> material <name> diffuse <r> <g> <b> transparency <percent> sum <s>
 * where sum adds x + 2y + 3z over every corner of every face (a fingerprint of the geometry).
 * Exit code 2 when lib3ds cannot load the file, 3 when a face points past its object's points. */
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <math.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s file.3ds\n", argv[0]);
        return 1;
    }
    Lib3dsFile* file = lib3ds_file_load(argv[1]);
    if (!file) {
        fprintf(stderr, "lib3ds cannot load %s\n", argv[1]);
        return 2;
    }
    int rc = 0;
    for (Lib3dsMesh* m = file->meshes; m; m = m->next) {
        double sum = 0;
        const char* material = m->faces ? m->faceL[0].material : "";
        for (Lib3dsDword f = 0; f < m->faces; ++f) {
            for (int k = 0; k < 3; ++k) {
                Lib3dsWord v = m->faceL[f].points[k];
                if (v >= m->points) {
                    fprintf(stderr, "object %s: face %u refers to point %u of %u\n", m->name,
                            (unsigned)f, (unsigned)v, (unsigned)m->points);
                    rc = 3;
                    continue;
                }
                sum += m->pointL[v].pos[0] + 2.0 * m->pointL[v].pos[1] + 3.0 * m->pointL[v].pos[2];
            }
        }
        Lib3dsMaterial* mat = lib3ds_file_material_by_name(file, material);
        int r = -1, g = -1, b = -1, t = -1;
        if (mat) {
            r = (int)lround(mat->diffuse[0] * 255.0);
            g = (int)lround(mat->diffuse[1] * 255.0);
            b = (int)lround(mat->diffuse[2] * 255.0);
            t = (int)lround(mat->transparency * 100.0);
        }
        printf("object %s points %u faces %u material %s diffuse %d %d %d transparency %d sum %.6f\n",
               m->name, (unsigned)m->points, (unsigned)m->faces, material[0] ? material : "-", r, g, b, t,
               sum);
    }
    lib3ds_file_free(file);
    return rc;
}
