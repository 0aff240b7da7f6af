   BBS Name: 
Dial Number: ?
 City,State: 
      Local: 
  Same Area: 
  Long Dist: 
    User-ID: ?
   Password: ?
Show Logon?: Yes
Dial Prefix: ?
Init String: ATZ
