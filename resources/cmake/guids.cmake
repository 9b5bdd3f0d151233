# The add-in's COM identities. This file is their only home: the type library
# (MyMeshvane.idl), the registry scripts (*.rgs) and, through the widl-generated
# MyMeshvane_i.c, the code all take them from here. Never change them once released:
# SolidWorks remembers the add-in by CLSID_MyMeshvane.
set(MESHVANE_LIBID_MyMeshvaneLib  BF4188AC-5928-46BF-80AA-1F67EAB63741)
set(MESHVANE_CLSID_MyMeshvane     1B8EF95D-F954-4D82-A3BF-31F976284E5E)
set(MESHVANE_CLSID_BitmapHandler  0B8BDAE8-413E-4DDB-A513-5F2F28FA3043)
set(MESHVANE_IID_IMyMeshvane      E0F7511C-4B56-4858-B24B-2533B42182A6)
set(MESHVANE_IID_IBitmapHandler   FB4F2F58-8E97-4621-99C7-A339F7F5210F)
